/*
 * charset.h -- shown text in the charset the host asked for: the current
 * part's charset parameter looked up, its text converted to UTF-8 (then,
 * for an ANSI host, to the ANSI code page) through the platform layer.
 */
#ifndef MIME_CHARSET_H
#define MIME_CHARSET_H

#include <stddef.h>
#include <stdint.h>

#include "../codec/tables.h"
#include "../codec/utf8.h"
#include "../codec/words.h"
#include "../reader/context.h"

/* Converts the n transfer-decoded bytes at in, the current part's shown
 * text, to the host's charset at out (room MIME_CONVERTED_ROOM(n)).  A
 * sequence that in's end cuts is carried to the next call.  Returns the
 * bytes written. */
size_t mimeCharsetConvert(MimeContext *ctx, const unsigned char *in, size_t n,
                          unsigned char *out);

/* The part's text ends: what was carried is converted as it stands
 * (invalid: a replacement character).  Returns the bytes written at out
 * (room MIME_CONVERTED_ROOM(0)). */
size_t mimeCharsetFlush(MimeContext *ctx, unsigned char *out);

/* The same on a state of the caller's, to UTF-8 whatever the host: the
 * text of one run, and what its end left carried. */
size_t mimeCharsetRun(MimeCharsetState *cs, const unsigned char *in, size_t n,
                      unsigned char *out);
size_t mimeCharsetFinish(MimeCharsetState *cs, unsigned char *out);

/* The context's converters (its cache), for the codec's word and text
 * conversions. */
MimeConverters mimeCharsetConverters(MimeCharsetState *cs);

/* Puts a converter back in its first state; what it held is dropped (the
 * caller has flushed what it wanted to keep). */
void mimeConverterReset(void *converter);

/* Closes the converters the cache holds. */
void mimeConverterCacheClose(MimeConverterCache *cache);

/* 1 when the span [in, in + n) of the current part's text may be shown as
 * it stands for a host that asked: the part is read as UTF-8 (or in no
 * known charset), nothing is carried, and the span is whole, valid UTF-8.
 * Opens the part's conversion first when it starts. */
int mimeCharsetKeepsSpan(MimeContext *ctx, const unsigned char *in, size_t n);

/* 1 when the host asked for a text charset and no span of the current
 * part's text can be shown as it stands (mimeCharsetKeepsSpan never says
 * so): an ANSI host, or a charset the platform or a table converts.  Opens
 * the part's conversion first when it starts. */
int mimeCharsetConvertsEverySpan(MimeContext *ctx);

/* Where the bytes a and b stand in converted text, listed as offsets from
 * its start, in order, from at on. */
typedef struct MimeListing {
  unsigned char a, b;
  uint16_t *at;
} MimeListing;

/* 1 when the host asked for UTF-8 and the current part's single-byte
 * table keeps ASCII and makes no ASCII of other bytes (runsKept), so that
 * mimeCharsetConvertListing may convert its text.  Opens the part's
 * conversion first when it starts. */
int mimeCharsetListsRuns(MimeContext *ctx);

/* mimeCharsetConvert for such a part, listing where two ASCII bytes (the
 * bytes that end runs) stand in the output as it converts: those bytes
 * stand for themselves, so that the output need not be listed again.
 * The output's offsets fit 16 bits: n is at most a chunk. */
size_t mimeCharsetConvertListing(MimeContext *ctx, const unsigned char *in, size_t n,
                                 unsigned char *out, MimeListing *listing);

/* Closes every converter the context holds: the context is freed. */
void mimeCharsetClose(MimeContext *ctx);

/* The document ends, the context stays: the part's converter goes back to
 * the cache, every converter there is put in its first state, and the
 * cache is returned for the next document's fresh shown-text record. */
MimeConverterCache mimeCharsetKeepConverters(MimeContext *ctx);

/* A part starts: its converter is opened at its first text, nothing is
 * carried.  Only marked: a look ahead must never close the converter the
 * context holds. */
void mimeCharsetPartStarts(MimeContext *ctx);

/* 1 when the n bytes at in are valid UTF-8 throughout, no sequence cut
 * at the end. */
int mimeUtf8Whole(const unsigned char *in, size_t n);

/* Text in a single-byte charset, by the state's table, to UTF-8 at o (room
 * MIME_CONVERTED_ROOM(n)); returns the output's end.  The wide loop takes
 * 64-byte words whose bytes are ASCII or two-byte characters, the portable
 * loop every byte; both give the same bytes. */
unsigned char *mimeSingleByteRuns(const MimeCharsetState *cs, const unsigned char *in,
                                  size_t n, unsigned char *o);
unsigned char *mimeSingleByteRunsPortable(const MimeCharsetState *cs, const unsigned char *in,
                                          size_t n, unsigned char *o);

/* The wide loop (AVX-512 with VBMI and VBMI2; every processor with VBMI2
 * has VBMI): converts 64-byte words from in on while each holds only ASCII
 * and characters of two UTF-8 bytes (the table must map ASCII to itself),
 * storing past its output (the room's slack).  Returns the bytes taken, a
 * multiple of 64; *o is moved on. */
int mimeSingleByteWideAvailable();
size_t mimeSingleByteWide(const MimeCharsetState *cs, const unsigned char *in, size_t n,
                          unsigned char **o);

/* The same, listing where listing's two bytes stand in the output, as
 * offsets from base. */
size_t mimeSingleByteWideListing(const MimeCharsetState *cs, const unsigned char *in, size_t n,
                                 unsigned char **o, const unsigned char *base,
                                 MimeListing *listing);

#endif
