/*
 * stops.h -- the positions of the bytes that end a run of shown text: the
 * terminator's first byte and the stop byte 0x1A.
 */
#ifndef MIME_SCAN_STOPS_H
#define MIME_SCAN_STOPS_H

#include <stdint.h>

enum {
  MIME_STOP_BYTE = 0x1A,
  MIME_SCAN_BLOCK = 1024, /* most bytes listed by one call */
  MIME_SCAN_SLACK = 3     /* list entries past the last that may be written */
};

/* Lists the offsets from s of the run ends among the n bytes at s (n at
 * most MIME_SCAN_BLOCK), eol being the terminator's first byte; returns the
 * end of the list.  The list needs room for MIME_SCAN_BLOCK +
 * MIME_SCAN_SLACK entries.  No byte after s + n is read. */
uint16_t *mimeListStops(uint16_t *list, const char *s, unsigned n, char eol);

#endif
