/*
 * qp.h -- the quoted-printable decoder of shown text, shared by its
 * portable loop (qp.cpp) and its AVX-512 loop (qp_wide.cpp).
 */
#ifndef MIME_TOKENS_QP_H
#define MIME_TOKENS_QP_H

#include "../reader/context.h"

/* Where a decoding stands: the output position and the run being written
 * (in the stage), the next source byte, and whether the last line ended
 * in a soft line break.  The loops keep these in locals and store them
 * here only when they hand over. */
struct MimeQpState {
  unsigned char *o;
  unsigned char *run;
  const char *p;
  int soft;
};

/* 1 when this processor (and build) has the wide loop. */
int mimeQpWideAvailable();

/* Decodes 62-byte steps of the text from s->p on while at least 66 bytes
 * of it are left before end and a step holds nothing that the wide loop
 * leaves to the portable one (0x1A, an "=" before blanks, a terminator
 * that is not whole).  Returns with s where it stopped. */
void mimeQpWide(MimeContext *ctx, MimeQpState *s, const char *end);

#endif
