/*
 * floor.h -- what converting a message must cost at the least through the
 * reader's interface, to measure the reader against.
 *
 * (a) the host's copies alone: the message read through the stream
 *     callback in reads of at most 3,073 bytes, nothing else.
 * (f) the whole job, done as cheaply as the interface allows: the same
 *     reads, a cut after the last line end with the rest carried to the
 *     next read, one scan per chunk for run ends, the delimiter and NUL
 *     together, the real tokens for every shown line (grey header lines,
 *     the separator, labels for hidden parts) and the rules that decide
 *     what is shown, over nested multipart levels (one search for the
 *     prefix their delimiters share).  A message the reader takes in uuencode mode is
 *     converted in that mode: its delimiters are line starts ("begin ",
 *     "end").  Where the reader's rules are accidents of its own reads (a
 *     header block cut by a chunk's end, text after an "end" line shown
 *     only from the next "begin" candidate's chunk on), the floor does what
 *     they are for instead: it reads the block whole, it shows the text.
 * (t) html's text at the least: the bytes outside tags copied, each tag
 *     passed by a search for its "<" and one for its ">", nothing else --
 *     no references, no layout, no tokens, no reads.
 */
#ifndef MIME_BENCH_FLOOR_H
#define MIME_BENCH_FLOOR_H

#include <stdint.h>

#include "host.h"

namespace bench {

/* (a): returns a byte of what was read, so that the copies stay. */
uint32_t floorCopy(Stream &stream);

/* (f): the whole document from the stream's position; out must hold
 * MIME_FILL_BUFFER_BOUND bytes and is reused for every portion of 1,024
 * bytes or more, as a host reuses its buffer.  Returns the bytes written. */
uint64_t floorConvert(Stream &stream, unsigned char *out);

/* (t): the n bytes of html at html, their text to out (n bytes of room).
 * Returns the bytes written. */
uint64_t floorStripTags(const char *html, size_t n, char *out);

} // namespace bench

#endif
