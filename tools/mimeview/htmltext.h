/*
 * htmltext.h -- an html part as text for the terminal: paragraphs and
 * headings as blocks, lists with bullets or numbers, tables as rows of
 * cells, quotes marked "> ", links as numbered footnotes listed at the
 * end.  Nothing is fetched and nothing runs: images, scripts, styles,
 * forms' controls and embedded objects are left out.
 */
#ifndef MIMEVIEW_HTMLTEXT_H
#define MIMEVIEW_HTMLTEXT_H

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

namespace mv {

/* The most of an html part read for the terminal: the parser holds the
 * whole document, so a larger part is cut there (and says so). */
constexpr size_t kHtmlTextMax = 4 * 1024 * 1024;

/* Whether this build has an HTML parser (Debian's gumbo); without one the
 * html is not rendered as text. */
bool htmlTextAvailable();

/* html (UTF-8) as lines of UTF-8 text, without line ends.  html longer
 * than kHtmlTextMax is read up to there. */
std::vector<std::string> htmlToText(std::string_view html);

} // namespace mv

#endif /* MIMEVIEW_HTMLTEXT_H */
