/*
 * present.h -- what the user is shown: the renderer a format asks for, the
 * choices made from the terminal (colour, UTF-8), and the attachment list
 * as lines or JSON.
 */
#ifndef MIMEVIEW_PRESENT_H
#define MIMEVIEW_PRESENT_H

#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "labelview.h"
#include "names.h"
#include "options.h"
#include "render.h"
#include "tokens.h"

namespace mv {

class PageFrames;

/* The file --html-dir writes; no attachment is saved under its name. */
extern const char *const kPageName;

/* The name planSaves keeps free for the page, "" when there is none. */
std::string reservedName(const Options &o);

/* Whether the text format is coloured (asks a Windows console for ANSI
 * escapes when it is). */
bool colorWanted(const Options &o);
/* Whether text and ansi are written as UTF-8 (--charset, else the locale). */
bool utf8Wanted(const Options &o);

/* What the renderer needs beyond the tokens: for html the facts and labels
 * of a first conversion (and the files the labels link to, filled in by
 * makeRenderer), for tokens its totals. */
struct FirstPass {
  PageFacts facts;
  std::vector<Label> labels;
  FoundNames found; /* names found beyond the labels, for the links */
  std::vector<std::string> files;
  FillSummary summary;
  std::shared_ptr<PageFrames> frames; /* the page's html frames */
};

/* The renderer of o.format writing to out; null for raw, whose bytes are
 * written as they are.  first must outlive the renderer.  session: the
 * conversion the renderer is fed from, asked between fill calls for what
 * a label leaves out (text and ansi; html takes first.found) and for an
 * html part to show. */
std::unique_ptr<Renderer> makeRenderer(const Options &o, Output &out, FirstPass &first,
                                       const char *generator, Session *session = nullptr);

/* The attachment list: "N<TAB>label" lines, control characters shown as
 * ^X, in UTF-8 when the text format would be; with --json one object per
 * line, whose name is partName's and whose file is the name --extract=all
 * saves under (found: the names found beyond the labels). */
std::string listing(const Options &o, const std::vector<Label> &labels, const FoundNames &found);

} // namespace mv

#endif /* MIMEVIEW_PRESENT_H */
