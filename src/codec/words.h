/*
 * words.h -- RFC 2047 encoded words ("=?charset?Q?...?=",
 * "=?charset?B?...?=") in header text and names, decoded and converted
 * through the caller's converters.
 */
#ifndef MIME_CODEC_WORDS_H
#define MIME_CODEC_WORDS_H

#include <stddef.h>
#include <stdint.h>

#include "convert.h"

/* Longest header text decoded at once. */
enum { MIME_HEADER_TEXT_MAX = 8192 };

/* B: whole groups of four, "=" padding only at the end.  Returns the
 * bytes written at out, or -1 when the text is not valid base64. */
long mimeDecodeBWord(const unsigned char *s, size_t n, unsigned char *out);

/* Q: "_" a space, "=XX" its byte; any other "=" stays. */
long mimeDecodeQWord(const unsigned char *s, size_t n, unsigned char *out);

/* A header line's text (at most MIME_HEADER_TEXT_MAX bytes) as UTF-8 at out
 * (room 3 n + 64): encoded words decoded and converted, adjacent words of
 * one charset joined as bytes before converting (a sender may split a
 * character between them), the blanks between adjacent words dropped, the
 * other bytes kept where they are valid UTF-8 and read as windows-1252
 * otherwise.  A word that is not whole (its end cut off, its base64
 * invalid, its encoding unknown) is text as written.  Returns the bytes
 * written.  When endsInWord is not null, *endsInWord 1 on entry says the
 * line before ended in an encoded word, so that the blanks folding this
 * line in front of a word are dropped too; on return it says whether this
 * line ends in one. */
size_t mimeDecodeHeaderText(const MimeConverters *c, const unsigned char *in, size_t n,
                            unsigned char *out, int32_t *endsInWord = nullptr);

/* A name's value without the header's folds: each line end and the
 * blanks after it dropped, as the name was meant before it was folded.
 * Writes at most n bytes at out; returns the bytes written. */
size_t mimeUnfoldName(const unsigned char *in, size_t n, unsigned char *out);

#endif
