/*
 * names.h -- file names for saved attachments.  A label's name comes from
 * the message and may be anything; the name we write under never leaves
 * the target directory.
 */
#ifndef MIMEVIEW_NAMES_H
#define MIMEVIEW_NAMES_H

#include <stddef.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tokens.h"

namespace mv {

/* The file name the label gives, as the candidate for the saved file's
 * name ("" when it gives none): its RFC 2047 or RFC 2231 encoding decoded
 * to UTF-8 (decodeName). */
std::string nameCandidate(const Label &label);

/* The reader cuts a longer name to this many bytes; for a host that asked
 * for a charset it cuts the converted name at a character's boundary, up
 * to kLabelCutSlack bytes short of it. */
constexpr size_t kLabelNameMax = 63;
constexpr size_t kLabelCutSlack = 3;

/* Names found in the message beyond the label, for one attachment. */
struct FoundName {
  std::string header; /* its header block's (headerBlockName), decoded */
  std::string begin;  /* a uuencoded block's "begin" line's, as written */
  std::string type;   /* its header block's Content-Type (headerBlockType) */
  /* The header block was read: its name, or its having none, is the
   * part's (the reader's label takes the first "name" it meets, which may
   * be a Content-Type's name= before the filename= that wins, or the next
   * part's). */
  bool blockRead = false;
  bool attached = false; /* its Content-Disposition is "attachment" */
};
/* By hotspot id. */
using FoundNames = std::map<uint32_t, FoundName>;
/* What found holds for id; nothing when it holds nothing. */
FoundName foundFor(const FoundNames &found, uint32_t id);

/* Whether the label's name may be bettered by the part's header block:
 * it has none, none that is left when made safe, or one the reader may
 * have cut (kLabelNameMax bytes, less kLabelCutSlack). */
bool nameWanting(const Label &label);

/* The attachment's file name in UTF-8, "" when there is none: the header
 * block's when it was read, else the label's, unless nameWanting, when
 * the header block's comes first. */
std::string partName(const Label &label, const FoundName &found);

/* The first candidate made safe: partName's choice, then the other of the
 * label's and the header block's, then the begin line's: directory parts
 * stripped (both / and \), control characters removed, no "..", no
 * leading or trailing dots or spaces, characters Windows forbids replaced
 * by "_", a Windows device name prefixed with "_".  "attachment-N" with the
 * extension of the part's type (the header block's, else the label's;
 * extensionFor) when nothing is left. */
std::string safeName(const Label &label, const FoundName &found = {});

/* A candidate made safe by the rules above; "" when nothing is left. */
std::string safeCandidate(const std::string &name);

/* Returns name, or name with "-2", "-3"... before its extension when taken
 * holds it already (compared ignoring ASCII case); records the result. */
std::string uniqueName(const std::string &name, std::set<std::string> *taken);

/* What --extract=all saves: one entry per attachment row.  Labels that
 * share a hotspot id name the same row (the reader reuses a row it
 * reopens); the last of them describes it.  No row is given the name
 * reserved (the page --html-dir writes beside them). */
struct PlannedSave {
  const Label *label;
  std::string name;
};
std::vector<PlannedSave> planSaves(const std::vector<Label> &labels,
                                   const FoundNames &found = {},
                                   const std::string &reserved = "");

} // namespace mv

#endif /* MIMEVIEW_NAMES_H */
