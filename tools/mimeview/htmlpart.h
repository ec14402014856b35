/*
 * htmlpart.h -- the html part of a message, as text to show: which label
 * is one, and its bytes decoded from their transfer encoding and
 * converted from their charset to UTF-8.
 */
#ifndef MIMEVIEW_HTMLPART_H
#define MIMEVIEW_HTMLPART_H

#include <stddef.h>

#include <string>
#include <vector>

#include "host.h"
#include "names.h"
#include "tokens.h"

namespace mv {

/* Whether a label is an html part's (its type text/html). */
bool isHtmlLabel(const Label &label);

/* The first html label, or null. */
const Label *firstHtmlLabel(const std::vector<Label> &labels);

/* An attachment's bytes, decoded as --extract saves them. */
struct PartBytes {
  bool ok = false;
  std::string bytes;   /* up to the limit asked for */
  bool cut = false;    /* the part is longer */
  std::string block;   /* its header block */
  std::string error;   /* why not ok */
};

/* Saves label's attachment in a private temporary directory, reads up to
 * limit bytes of it and removes it. */
PartBytes partBytes(Session &session, const Label &label, size_t limit);

/* An html part's text in UTF-8: in the charset its header block names,
 * else the one a <meta> near its start names, else UTF-8 (windows-1252
 * when it is not). */
std::string htmlInUtf8(const PartBytes &part);

} // namespace mv

#endif /* MIMEVIEW_HTMLPART_H */
