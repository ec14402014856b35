/*
 * sniff.h -- whether the start of a file looks like a mail message: header
 * lines (or an mbox "From " line) in text, not a picture or random bytes.
 * The reader shows any file; the window says when it is probably not mail.
 */
#ifndef MIMEVIEWER_SNIFF_H
#define MIMEVIEWER_SNIFF_H

#include <stddef.h>

namespace viewer {

/* How much of the start of a file looksLikeMail wants to see. */
constexpr size_t kSniffBytes = 4096;

bool looksLikeMail(const unsigned char *bytes, size_t n);

} // namespace viewer

#endif /* MIMEVIEWER_SNIFF_H */
