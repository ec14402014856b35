/*
 * params.h -- header parameters: a parameter found in a field's text, its
 * value read (quoted or a token), and RFC 2231's forms of it
 * (name*=charset'language'%XX, name*0=, name*1*=, ...).
 */
#ifndef MIME_CODEC_PARAMS_H
#define MIME_CODEC_PARAMS_H

#include <stddef.h>

/* A value as written: quoted, the text between its quotes (closed 0 when
 * the closing quote is missing: the text runs to the end given); a token,
 * up to the first of the stop bytes. */
typedef struct MimeParamText {
  const char *text;
  size_t n;
  int quoted;
  int closed;
} MimeParamText;

/* Reads the value that begins at p (right after its "=" and any blanks),
 * up to end.  stops: the bytes that end a token. */
MimeParamText mimeReadParamValue(const char *p, const char *end, const char *stops);

/* The parameter called name (len bytes, case ignored) in [from, end): the
 * name after ';', a blank or a line end byte (from[-1] is read), then "=" or,
 * when extended is not null, "*=" (RFC 2231, *extended set to 1).  With
 * spaced 1, blanks and line ends may stand around the "=".  Returns where
 * the value begins, or null. */
const char *mimeFindParam(const char *from, const char *end, const char *name, size_t len,
                          int spaced, int *extended);

/* RFC 2231 "charset'language'text": the charset (at most max bytes, else
 * empty) NUL-terminated in charset, and the text after the second quote,
 * its length in *n.  A value without two quotes is all text. */
const char *mimeExtendedValue(const char *v, size_t *n, char *charset, size_t max);

/* "%XX" decoded, other bytes kept, into out (at most room bytes, the rest
 * dropped).  Returns the bytes written. */
size_t mimePercentDecode(const char *v, size_t n, char *out, size_t room);

#endif
