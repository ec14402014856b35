/*
 * words.h -- RFC 2047 encoded words ("=?charset?Q?...?=",
 * "=?charset?B?...?=") in header text and names, decoded and converted
 * through the caller's converters.
 */
#ifndef MIME_CODEC_WORDS_H
#define MIME_CODEC_WORDS_H

#include <stddef.h>
#include <stdint.h>

#include "aliases.h"
#include "convert.h"

/* Longest header text decoded at once (a line of the reader's chunk). */
enum { MIME_HEADER_TEXT_MAX = 4096 };

/* B: whole groups of four, "=" padding only at the end.  Returns the
 * bytes written at out, or -1 when the text is not valid base64. */
long mimeDecodeBWord(const unsigned char *s, size_t n, unsigned char *out);

/* Q: "_" a space, "=XX" its byte; any other "=" stays. */
long mimeDecodeQWord(const unsigned char *s, size_t n, unsigned char *out);

/* What a header line leaves for the next: whether it ended in an encoded
 * word, and the bytes of a character its last word began and the next
 * word (on the folded line after it) may end, with their charset. */
typedef struct MimeWordCarry {
  int32_t endsInWord;
  int32_t foldFollows; /* set by the caller: the next line may fold this one on */
  int32_t len;
  unsigned char bytes[MIME_CONVERT_CARRY];
  char charset[MIME_CHARSET_NAME_MAX + 1];
} MimeWordCarry;

/* A header line's text (at most MIME_HEADER_TEXT_MAX bytes) as UTF-8 at out
 * (room 3 n + 64): encoded words decoded and converted, adjacent words of
 * one charset joined as bytes before converting (a sender may split a
 * character between them), the blanks between adjacent words dropped, the
 * other bytes kept where they are valid UTF-8 and read as windows-1252
 * otherwise.  A word that is not whole (its end cut off, its base64
 * invalid, its encoding unknown) is text as written.  Returns the bytes
 * written.  When carry is not null, it says on entry what the line before
 * left (the blanks folding this line in front of a word are the blanks
 * between adjacent words, and are dropped too; a character cut between
 * the two lines' words is joined when foldFollows was set) and on return
 * what this line leaves; the bytes of a cut character that no word ends
 * are U+FFFD where the next line begins. */
size_t mimeDecodeHeaderText(const MimeConverters *c, const unsigned char *in, size_t n,
                            unsigned char *out, MimeWordCarry *carry = nullptr);

/* A name's value without the header's folds: each line end and the
 * blanks after it dropped, as the name was meant before it was folded.
 * Writes at most n bytes at out; returns the bytes written. */
size_t mimeUnfoldName(const unsigned char *in, size_t n, unsigned char *out);

#endif
