/*
 * render.h -- the output formats: text (optionally with ANSI colours), a
 * self-contained HTML page and the token listing.  The raw format is the
 * token bytes themselves.
 */
#ifndef MIMEVIEW_RENDER_H
#define MIMEVIEW_RENDER_H

#include <string>
#include <vector>

#include "host.h"
#include "tokens.h"

namespace mv {

/* The terminal rendering: one line per break, TABs expanded to the
 * document's stops, control characters shown as ^X, each label preceded
 * by "[N] " (the number --extract takes).  With ansi, grey text and the
 * labels are coloured. */
std::string renderText(const TokenStream &stream, bool ansi);

/* A page with no outside references; labelFiles[i] is the file name label
 * i is saved under by --extract=all, its link target. */
std::string renderHtml(const TokenStream &stream, const std::vector<Label> &labels,
                       const std::vector<std::string> &labelFiles,
                       const std::string &fallbackTitle, const char *generator);

/* Every token with its offset and operands, and every fill call. */
std::string renderListing(const TokenStream &stream, const Conversion &conversion,
                          const std::string &inputName);

} // namespace mv

#endif /* MIMEVIEW_RENDER_H */
