/*
 * mode.h -- what the fill driver does with the next chunk, kept across
 * calls: one value, as the states of a decompressor are one value.
 *
 *   MIME_MODE_HEADER    the message's own header block, over one chunk or
 *                       more; the first fill call writes the prologue
 *                       (the document offset is 0 then: mimeFirstFill)
 *                       -> HEADER (the block goes on in the next chunk)
 *                       -> UUENCODE (one Content-Type line, no Mime-Version,
 *                          no boundary)
 *                       -> SNIFFING (no MIME line at all)
 *                       -> BOUNDARY (any other block)
 *   MIME_MODE_SNIFFING  no MIME lines yet: a "--" line followed by a
 *                       Content-Type line becomes the delimiter
 *                       -> BOUNDARY (a header block shows a MIME line)
 *   MIME_MODE_BOUNDARY  multipart delimiters, or the terminator and "--"
 *   MIME_MODE_UUENCODE  uuencode begin and end lines; the recogniser's step
 *                       inside it is uuState (MIME_UU_, context.h):
 *                       SEEK_BEGIN -> BEGIN_TAKEN -> SEEK_END -> SEEK_BEGIN
 *   every mode          -> DONE (the stream ended)
 *                       -> FAILED (no memory for a row)
 *   MIME_MODE_DONE, MIME_MODE_FAILED  for good: every later fill call
 *                       answers 0 and writes nothing
 *
 * mimeInitDoc sets MIME_MODE_HEADER; only the fill driver (fill/fill.cpp)
 * writes the mode.
 */
#ifndef MIME_MODE_H
#define MIME_MODE_H

typedef enum MimeMode {
  MIME_MODE_HEADER = 0,
  MIME_MODE_SNIFFING = 1,
  MIME_MODE_BOUNDARY = 2,
  MIME_MODE_UUENCODE = 3,
  MIME_MODE_DONE = 4,
  MIME_MODE_FAILED = 5
} MimeMode;

#endif
