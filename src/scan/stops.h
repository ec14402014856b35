/*
 * stops.h -- the positions of the bytes that end a run of shown text: the
 * terminator's first byte and the stop byte 0x1A.
 */
#ifndef MIME_SCAN_STOPS_H
#define MIME_SCAN_STOPS_H

#include <stddef.h>
#include <stdint.h>

enum {
  MIME_STOP_BYTE = 0x1A,
  MIME_SCAN_BLOCK = 1024, /* most bytes listed by one call */
  MIME_SCAN_SLACK = 32    /* list entries past the last that may be written */
};

/* The index of the lowest set bit of a non-zero mask. */
static inline unsigned mimeLowestBit(uint64_t mask) {
#if defined(__GNUC__)
  return (unsigned)__builtin_ctzll(mask);
#else
  unsigned k = 0;
  while (!(mask & 1)) mask >>= 1, ++k;
  return k;
#endif
}

/* The ways of listing, chosen at run time: the portable words (SSE2 where
 * the compiler targets it), AVX2, and AVX-512 with VBMI2's compress. */
enum { MIME_STOPS_WORDS = 0, MIME_STOPS_AVX2 = 1, MIME_STOPS_AVX512 = 2 };

/* The widest way this processor (and build) has. */
int mimeStopsWidest();

/* What a listing does about line ends at LF (input/lineend.h), besides
 * listing the terminator's first byte and the stop byte. */
enum {
  MIME_LIST_PLAIN = 0,   /* nothing more */
  MIME_LIST_LONE_LF = 1, /* eol is CR (a CR LF document): every LF whose byte
                            in front is not a CR is listed too, and *crlf set
                            when there is one; an LF at the first byte always
                            is, its byte in front being for the caller to
                            look at */
  MIME_LIST_SEE_CRLF = 2 /* eol is LF (an LF document): *crlf is set when a
                            listed LF has a CR right before it, or is the
                            first byte (whose byte in front is not looked at) */
};

/* Lists the offsets from s of the run ends among the n bytes at s (n at
 * most MIME_SCAN_BLOCK), eol being the terminator's first byte, the widest
 * way; returns the end of the list.  kind is a MIME_LIST_ value; *crlf, when
 * crlf is not null, is set as the kind says (never cleared): the text has
 * line ends of the document's other kind.  The list needs
 * room for MIME_SCAN_BLOCK + MIME_SCAN_SLACK entries.  No byte outside the
 * n at s is read. */
uint16_t *mimeListStops(uint16_t *list, const char *s, unsigned n, char eol, int kind = 0,
                        int *crlf = nullptr);

/* 1 when the n bytes at s hold a line end of the document's other kind
 * (kind MIME_LIST_LONE_LF: an LF whose byte in front, frontCr for the
 * first, is not a CR; MIME_LIST_SEE_CRLF: an LF right after a CR of the n
 * bytes), the widest way. */
int mimeHasOtherEnds(const char *s, size_t n, int kind, int frontCr);

/* The same, a given way (at most mimeStopsWidest(); AVX2 takes the 16-byte
 * loop): for the tests. */
int mimeHasOtherEndsWay(int way, const char *s, size_t n, int kind, int frontCr);

/* The same, a given way (at most mimeStopsWidest()): for the tests. */
uint16_t *mimeListStopsWay(int way, uint16_t *list, const char *s, unsigned n, char eol,
                           int kind = 0, int *crlf = nullptr);

#endif
