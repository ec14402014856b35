/*
 * find.h -- the delimiter search and the backward byte search over chunk
 * text.
 */
#ifndef MIME_SCAN_FIND_H
#define MIME_SCAN_FIND_H

#include <stddef.h>

/* strstr(p, needle) for text that ends at end, its first NUL byte (no NUL
 * lies in [p, end)), and n = strlen(needle): the first occurrence wholly
 * inside [p, end), or null.  An empty needle is found at p. */
const char *mimeFindText(const char *p, const char *end, const char *needle, size_t n);

/* The last byte equal to c in the n bytes at s, or null (memrchr, which is
 * a GNU extension, missing on Windows). */
const void *mimeMemrchr(const void *s, int c, size_t n);

#endif
