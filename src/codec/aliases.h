/*
 * aliases.h -- charset names as mail writes them, mapped to the name the
 * platform's converter knows and to the Windows code page.
 */
#ifndef MIME_CODEC_ALIASES_H
#define MIME_CODEC_ALIASES_H

#include <stddef.h>
#include <stdint.h>

enum { MIME_CHARSET_NAME_MAX = 40 /* longest charset name looked up */ };

/* What a charset name stands for: the name the platform's converter knows
 * it by (null: no charset, read as UTF-8 or windows-1252), and its Windows
 * code page (0: none). */
typedef struct MimeCharsetName {
  const char *name;
  uint32_t codePage;
} MimeCharsetName;

/* Looks up a charset name through its aliases (case ignored; an RFC 2231
 * language suffix "*lang" is no part of the name).  The labels follow the
 * ones browsers and mail clients read (iso-8859-1 and us-ascii as
 * windows-1252, shift_jis as windows-31j, ...).  A name not in the table
 * is passed on as written when it holds only letters, digits and
 * "-_.:+" (so that the platform may know it), else it names no charset.
 * scratch (MIME_CHARSET_NAME_MAX + 1 bytes) may hold the name returned. */
MimeCharsetName mimeCharsetLookup(const char *parameter, char *scratch, size_t scratchSize);

/* 1 when the names a and b are the same, case ignored. */
int mimeSameCharsetName(const char *a, const char *b);

#endif
