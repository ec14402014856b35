/*
 * find.h -- the delimiter search and the backward byte search over chunk
 * text.
 */
#ifndef MIME_SCAN_FIND_H
#define MIME_SCAN_FIND_H

#include <stddef.h>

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

/* The offsets from s of the last two bytes equal to c in the n bytes at s:
 * *last, and *before the one before it; n (none) for each that is not
 * there.  One backward pass, for the chunk's last two line ends. */
void mimeFindLastTwo(const char *s, size_t n, char c, size_t *last, size_t *before);

#endif
