/*
 * notmail.h -- a file that is no mail message at all (a program, an
 * image, an archive), told from its first block before it is shown as
 * text: the reader would show its bytes as a body.
 */
#ifndef MIMEVIEW_NOTMAIL_H
#define MIMEVIEW_NOTMAIL_H

#include <stddef.h>

#include <string_view>

namespace mv {

/* How much of the file is looked at. */
constexpr size_t kFirstBlock = 4096;

/* Whether head, a file's first block, is no message: it holds no header
 * line ("Name: value", or an mbox "From " line), and it holds a NUL byte
 * or is mostly not text (more than a quarter control characters or bytes
 * that are not UTF-8). */
bool notMail(std::string_view head);

} // namespace mv

#endif /* MIMEVIEW_NOTMAIL_H */
