/*
 * readerhtml.h -- an html part as text for the terminal, made by the
 * reader itself (its html as text), for the html part a conversion lists
 * but does not show: the alternative --prefer-html asks for, or the html
 * of a message converted in the document's bytes.
 */
#ifndef MIMEVIEW_READERHTML_H
#define MIMEVIEW_READERHTML_H

#include <stddef.h>

#include <string>
#include <vector>

#include "host.h"

namespace mv {

/* The most of an html part read for the terminal; a larger part is cut
 * there (and says so). */
constexpr size_t kHtmlTextMax = 16 * 1024 * 1024;

/* html (UTF-8) as lines of UTF-8 text, without line ends: the text the
 * reader writes for a message of that part alone.  Empty when the reader
 * cannot convert it. */
std::vector<std::string> readerHtmlLines(const ReaderLibrary &reader, const std::string &html);

} // namespace mv

#endif /* MIMEVIEW_READERHTML_H */
