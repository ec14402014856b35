/*
 * utf8.h -- UTF-8 checked, windows-1252 read, and the rule for text in no
 * known charset: a run that is valid UTF-8 stays, another is read as
 * windows-1252.  What cannot be read becomes U+FFFD.
 */
#ifndef MIME_CODEC_UTF8_H
#define MIME_CODEC_UTF8_H

#include <stddef.h>
#include <stdint.h>

/* U+FFFD in UTF-8. */
inline constexpr unsigned char kMimeReplacement[3] = {0xEF, 0xBF, 0xBD};

/* Writes the code point c (below 0x10000) as UTF-8 at o; returns the end. */
unsigned char *mimePutUtf8(unsigned char *o, uint32_t c);

/* The length of the valid UTF-8 prefix of the n bytes at in: a sequence
 * that n cuts is not counted.  *cut is set to 1 when the bytes after the
 * prefix are only such a cut sequence. */
size_t mimeUtf8ValidPrefix(const unsigned char *in, size_t n, int *cut);

/* UTF-8 at out (room 3 n): valid sequences kept, every other byte U+FFFD.
 * When carry is not null, a sequence the end cuts goes to carry (*carryLen
 * its length) instead.  Returns the bytes written. */
size_t mimeUtf8Checked(const unsigned char *in, size_t n, unsigned char *out,
                       unsigned char *carry = nullptr, int32_t *carryLen = nullptr);

/* Writes the windows-1252 reading of the n bytes at in as UTF-8 at out
 * (room 3 n); returns the bytes written.  Its undefined bytes give U+FFFD. */
size_t mimeWindows1252ToUtf8(const unsigned char *in, size_t n, unsigned char *out);

/* Valid UTF-8 stays, anything else is read as windows-1252, run by run (a
 * run ends at CR, LF and 0x1A, which are kept): for raw 8-bit header bytes
 * and text in no known charset.  Returns the bytes written at out (room
 * 3 n).  When carry is not null, a last run that is valid up to a sequence
 * the end cuts is written up to it and the cut bytes go to carry. */
size_t mimeUtf8OrWindows1252(const unsigned char *in, size_t n, unsigned char *out,
                             unsigned char *carry = nullptr, int32_t *carryLen = nullptr);

#endif
