/*
 * charset.h -- shown text in the charset the host asked for: the current
 * part's charset parameter looked up, its text converted to UTF-8 (then,
 * for an ANSI host, to the ANSI code page) through the platform layer.
 */
#ifndef MIME_CHARSET_H
#define MIME_CHARSET_H

#include <stddef.h>
#include <stdint.h>

#include "../reader/context.h"

/* Room the conversion of n bytes needs: three output bytes for each input
 * byte and each carried one, and a little slack. */
#define MIME_CONVERTED_ROOM(n) (3 * ((size_t)(n) + MIME_CHARSET_CARRY) + 16)

/* What a charset name stands for: the name the platform's converter knows
 * it by (null: no charset, read as UTF-8 or windows-1252), and its Windows
 * code page (0: none). */
typedef struct MimeCharsetName {
  const char *name;
  uint32_t codePage;
} MimeCharsetName;

/* Looks up a charset parameter through its aliases (case ignored).  A name
 * not in the table is passed on as written when it holds only letters,
 * digits and "-_.:+" (so that the platform may know it), else it names no
 * charset; us-ascii and its aliases name none either. */
MimeCharsetName mimeCharsetLookup(const char *parameter, char *scratch, size_t scratchSize);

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

/* The n bytes at in, all of one charset (a header word's, a parameter's),
 * converted to UTF-8 at out (room MIME_CONVERTED_ROOM(n)) on a converter of
 * their own.  Returns the bytes written. */
size_t mimeConvertText(const char *charset, const unsigned char *in, size_t n,
                       unsigned char *out);

/* Longest header text decoded at once: a run of a chunk. */
enum { MIME_HEADER_TEXT_MAX = MIME_CHUNK_SIZE };

/* The value of a hexadecimal digit, either case; -1 for any other byte. */
int mimeHexDigit(unsigned char c);

/* A header line's text (at most MIME_HEADER_TEXT_MAX bytes) as UTF-8 at out
 * (room 3 n): RFC 2047 encoded words decoded and converted, the blanks
 * between adjacent words dropped, the other bytes kept where they are valid
 * UTF-8 and read as windows-1252 otherwise.  Returns the bytes written.
 * When endsInWord is not null, *endsInWord 1 on entry says the line before
 * ended in an encoded word, so that the blanks folding this line in front
 * of a word are dropped too (the line then begins with the word's text);
 * on return it says whether this line ends in one. */
size_t mimeDecodeHeaderText(const unsigned char *in, size_t n, unsigned char *out,
                            int32_t *endsInWord = nullptr);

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

/* Closes the converter the context holds. */
void mimeCharsetClose(MimeContext *ctx);

/* A part starts: its converter is opened at its first text, nothing is
 * carried.  Only marked: a look ahead must never close the converter the
 * context holds. */
void mimeCharsetPartStarts(MimeContext *ctx);

/* Writes the windows-1252 reading of the n bytes at in as UTF-8 at out
 * (room 3 n); returns the bytes written.  Its undefined bytes give U+FFFD. */
size_t mimeWindows1252ToUtf8(const unsigned char *in, size_t n, unsigned char *out);

/* The length of the valid UTF-8 prefix of the n bytes at in: a sequence
 * that n cuts is not counted.  *cut is set to 1 when the bytes after the
 * prefix are only such a cut sequence. */
size_t mimeUtf8ValidPrefix(const unsigned char *in, size_t n, int *cut);

/* 1 when the n bytes at in are valid UTF-8 throughout, no sequence cut
 * at the end. */
int mimeUtf8Whole(const unsigned char *in, size_t n);

/* Valid UTF-8 stays, anything else is read as windows-1252, run by run:
 * for raw 8-bit header bytes and text in no known charset.  Returns the
 * bytes written at out (room 3 n). */
size_t mimeUtf8OrWindows1252(const unsigned char *in, size_t n, unsigned char *out);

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
