/*
 * find.h -- the delimiter search and the backward byte search over chunk
 * text.
 */
#ifndef MIME_SCAN_FIND_H
#define MIME_SCAN_FIND_H

#include <stddef.h>
#include <stdint.h>

/* strstr(p, needle), n = strlen(needle): the first occurrence of the needle
 * in the text from p, which ends at its first NUL byte; limit, at or after
 * that NUL, must be a NUL byte too (a chunk's end).  Returns the match, or
 * null with *textEnd at the text's NUL: the one pass finds both, so that
 * no other looks for the NUL.  An empty needle is found at p. */
const char *mimeFindText(const char *p, const char *limit, const char *needle, size_t n,
                         const char **textEnd);

/* The ways of searching, chosen at run time: 16 starts at a time (SSE2
 * where the compiler targets it, else the C library's strchr), AVX2, and
 * AVX-512, whose masked loads also take the last starts. */
enum { MIME_FIND_WORDS = 0, MIME_FIND_AVX2 = 1, MIME_FIND_AVX512 = 2 };

/* The widest way this processor (and build) has. */
int mimeFindWidest();

/* The same search, a given way (at most mimeFindWidest()): for the tests. */
const char *mimeFindTextWay(int way, const char *p, const char *limit, const char *needle,
                            size_t n, const char **textEnd);

/* The search of mimeFindText that also lists the run ends (scan/stops.h,
 * eol the terminator's first byte, kind and crlf as there) of the text it
 * passes, a given way of listing (a MIME_STOPS_ way, at most
 * mimeStopsWidest()): the offsets from
 * base of every run end in [p, *listedTo) are appended at *list, which is
 * left at the list's end; *listedTo is at or past the match, or the
 * text's end without one.  With AVX-512 and VBMI2 one pass does both; the
 * other ways search, then list.  The list needs room for limit - p + 1 +
 * MIME_SCAN_SLACK entries, and the offsets must fit 16 bits. */
const char *mimeFindTextListing(int way, const char *p, const char *limit, const char *needle,
                                size_t n, const char **textEnd, char eol, const char *base,
                                uint16_t **list, const char **listedTo, int kind = 0,
                                int *crlf = nullptr);

/* The offsets from s of the last two bytes equal to c in the n bytes at s:
 * *last, and *before the one before it; n (none) for each that is not
 * there.  With loneLf, an LF whose byte in front is not a CR counts too
 * (s[-1] must then be readable).  One backward pass, for the chunk's last
 * two line ends. */
void mimeFindLastTwo(const char *s, size_t n, char c, size_t *last, size_t *before,
                     int loneLf = 0);

#endif
