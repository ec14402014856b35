/*
 * neveropen.h -- what a host never hands to the desktop to open, and the
 * reason it gives the user: programs and scripts (by name, by type, by
 * their first bytes), documents whose scripts or macros would run,
 * installers and packages, disk images, and names that hide their end.
 * Saving is never refused; only opening is.  Both hosts ask here, so that
 * a click in the viewer and mimeview's --open refuse the same files.
 */
#ifndef MIMEVIEW_NEVEROPEN_H
#define MIMEVIEW_NEVEROPEN_H

#include <stddef.h>

#include <string>
#include <string_view>

#include "names.h"
#include "tokens.h"

namespace mv {

enum class Hazard {
  None,           /* may be opened */
  Program,        /* a program, a script or a help file: it would run */
  WebPage,        /* html, xhtml, a saved page: its scripts run in the browser */
  ActiveDocument, /* svg, xml, xsl: a browser renders it, running its scripts */
  Macros,         /* office documents with macros, Excel add-ins */
  Installer,      /* installers, packages, certificates: opening installs */
  DiskImage,      /* opening mounts a drive whose programs run from it */
  HiddenEnd       /* the name hides its real end from the user */
};

struct Refusal {
  Hazard hazard = Hazard::None;
  std::string reason; /* for the user, "it holds a program"; "" with None */
};

/* How much of a file's start, and of its end (a zip's directory), is read
 * to tell what it holds. */
constexpr size_t kSniffBytes = 64 * 1024;

/* The verdict on one file: its name as the message gives it (before it is
 * made safe: a trailing dot or blank counts), its content type and its
 * first and last bytes, each of them "" when unknown.  Names and
 * extensions are compared ignoring ASCII case. */
Refusal refusalFor(std::string_view name, std::string_view type, std::string_view head,
                   std::string_view tail = {});

/* The verdict on an attachment: every name it goes by (the label's as
 * written and decoded, its header block's, beginName from a uuencoded
 * "begin" line, the safe name it is saved under), its type, and, when copy
 * is the path of the saved file, what the file holds. */
Refusal refusalForAttachment(const Label &label, const FoundName &found,
                             const std::string &copy = "", const std::string &beginName = "");

/* name as a refusal shows it: each bidirectional control written out as
 * "<U+202E>", so that neither the name nor the text after it is shown
 * reversed. */
std::string visibleName(std::string_view name);

} // namespace mv

#endif /* MIMEVIEW_NEVEROPEN_H */
