/*
 * convert.h -- text in a named charset made UTF-8 through the caller's
 * converters (the platform's, or a cache of them): one set of rules for
 * every caller.  A byte the charset does not have is U+FFFD, a sequence
 * the text's end cuts is U+FFFD, and what a converter holds back (a base
 * letter waiting for a combining mark, a shift state) is written at the
 * end of the text.
 */
#ifndef MIME_CODEC_CONVERT_H
#define MIME_CODEC_CONVERT_H

#include <stddef.h>
#include <stdint.h>

/* Results of a conversion run. */
enum {
  MIME_CONVERT_DONE = 0,    /* all input converted */
  MIME_CONVERT_INVALID = 1, /* *in is at an invalid or unmappable sequence */
  MIME_CONVERT_CUT = 2,     /* *in is at a sequence that the input's end cuts */
  MIME_CONVERT_FULL = 3     /* no room for more output */
};

enum { MIME_CONVERT_CARRY = 16 /* bytes of a cut sequence carried over */ };

/* Room the conversion of n bytes needs: three output bytes for each input
 * byte and each carried one, and a little slack. */
#define MIME_CONVERTED_ROOM(n) (3 * ((size_t)(n) + MIME_CONVERT_CARRY) + 16)

/* The converters a caller offers, each from one charset to UTF-8. */
typedef struct MimeConverters {
  void *self;
  /* A converter in its first state, or null when the charset is unknown;
   * name and codePage as mimeCharsetLookup gives them. */
  void *(*open)(void *self, const char *name, uint32_t codePage);
  /* The converter is no longer used for this text (flushed already). */
  void (*release)(void *self, void *converter);
  /* Converts from *in (*inLeft bytes) to *out (*outLeft bytes of room),
   * advancing all four past what was converted; MIME_CONVERT_. */
  int (*run)(void *converter, const unsigned char **in, size_t *inLeft, unsigned char **out,
             size_t *outLeft);
  /* Writes what the converter holds back and puts it in its first state. */
  void (*flush)(void *converter, unsigned char **out, size_t *outLeft);
} MimeConverters;

/* How much of the text one U+FFFD stands for where a converter stops at
 * an invalid sequence. */
enum {
  MIME_BAD_BYTE = 0,     /* the byte */
  MIME_BAD_SHIFT = 1,    /* UTF-7: the whole shift sequence, the converter
                            starting afresh after it */
  MIME_BAD_PAIR = 2      /* ISO-2022: a pair of 7-bit bytes in a two-byte set */
};

/* The rule for the charset the platform knows by name (MIME_BAD_). */
int mimeBadSequenceRule(const char *name);

/* Converts [in, in + n) with converter from c at o (room bytes).  A
 * sequence the end cuts goes to carry (*carryLen its length) when it fits
 * MIME_CONVERT_CARRY bytes; an invalid sequence is one U+FFFD, as much of
 * it as rule (MIME_BAD_) says.  Returns the output's end. */
unsigned char *mimeConvertRuns(const MimeConverters *c, void *converter, int rule,
                               const unsigned char *in, size_t n, unsigned char *o,
                               size_t room, unsigned char *carry, int32_t *carryLen);

/* The n bytes at in, all of the charset named (a header word's, a
 * parameter's), converted to UTF-8 at out (room MIME_CONVERTED_ROOM(n)):
 * UTF-8 checked, no charset or one unknown read as UTF-8 or windows-1252
 * run by run.  Returns the bytes written. */
size_t mimeConvertText(const MimeConverters *c, const char *charset, const unsigned char *in,
                       size_t n, unsigned char *out);

/* The same, a sequence the end cuts (at most MIME_CONVERT_CARRY bytes)
 * left in tail (*tailLen its length) for the text that goes on. */
size_t mimeConvertTextCarrying(const MimeConverters *c, const char *charset,
                               const unsigned char *in, size_t n, unsigned char *out,
                               unsigned char *tail, int32_t *tailLen);

#endif
