/*
 * qp.h -- the quoted-printable decoder of shown text, shared by its
 * portable loop (qp.cpp) and its AVX-512 loop (qp_wide.cpp), and the two
 * forms its output takes.
 */
#ifndef MIME_TOKENS_QP_H
#define MIME_TOKENS_QP_H

#include "../reader/context.h"
#include "../scan/stops.h"
#include "writer.h"

/* Where a decoding stands: the output position and the run being written,
 * the next source byte, and whether the last line ended in a soft line
 * break.  The loops keep these in locals and store them here only when
 * they hand over. */
struct MimeQpState {
  unsigned char *o;
  unsigned char *run;
  const char *p;
  int soft;
};

/* The decoded text as display tokens, for a host that did not ask for a
 * text charset: one run per line (a run's code and length go in front of
 * its bytes once they are known), one break per line end, a new run after
 * 0x1A. */
struct MimeQpTokens {
  unsigned char *open(unsigned char *to) const { return to + MIME_RUN_HEAD; }
  /* The first byte of the run being written. */
  static unsigned char *text(unsigned char *run) { return run + MIME_RUN_HEAD; }
  static void split(unsigned char *&o, unsigned char *&run) {
    o = mimeEndRun(run, o);
    run = o;
    o += MIME_RUN_HEAD;
  }
  void lineEnd(unsigned char *&o, unsigned char *&run) const {
    o = mimePutBreak(mimeEndRun(run, o));
    run = o;
    o += MIME_RUN_HEAD;
  }
  static unsigned char *close(unsigned char *o, unsigned char *run) { return mimeEndRun(run, o); }
};

/* The decoded text as bytes, for the conversion to the host's charset:
 * each line end the document's terminator, and between two runs of a line
 * the stop byte.  The text emitter's line rules then read the converted
 * bytes as the decoder read the source, so that they give the same runs
 * and breaks as the tokens would.  In an LF document a run that ends in a
 * CR has the stop byte after it, so that the CR does not begin the line
 * end.  A stop byte goes in only when the run after it holds a byte: the
 * one a split wrote is taken back when the line or the text ends first.
 * Decoded bytes are never a stop byte, so one in front of the run is
 * always such a split's. */
struct MimeQpBytes {
  unsigned char *base; /* the output's start */
  char eol[2];
  int32_t eolLen;
  int crKeptByStop; /* an LF document */
  unsigned char *open(unsigned char *to) const { return to; }
  static unsigned char *text(unsigned char *run) { return run; }
  static void split(unsigned char *&o, unsigned char *&run) {
    if (o == run) return; /* no run to end: a split already stands, or a line starts */
    *o++ = MIME_STOP_BYTE;
    run = o;
  }
  unsigned char *takeBackSplit(unsigned char *o, const unsigned char *run) const {
    return o == run && o > base && o[-1] == MIME_STOP_BYTE ? o - 1 : o;
  }
  void lineEnd(unsigned char *&o, unsigned char *&run) const {
    o = takeBackSplit(o, run);
    if (crKeptByStop && o > base && o[-1] == '\r') *o++ = MIME_STOP_BYTE;
    *o++ = (unsigned char)eol[0];
    if (eolLen == 2) *o++ = (unsigned char)eol[1];
    run = o;
  }
  unsigned char *close(unsigned char *o, unsigned char *run) const { return takeBackSplit(o, run); }
};

/* 1 when this processor (and build) has the wide loop. */
int mimeQpWideAvailable();

/* Decodes 62-byte steps of the text from s->p on while at least 66 bytes
 * of it are left before end and a step holds nothing that the wide loop
 * leaves to the portable one (0x1A, an "=" before blanks, a terminator
 * that is not whole).  Returns with s where it stopped.  The output is
 * bytes when asBytes is not null, else tokens (the form is looked at once
 * per line). */
void mimeQpWide(MimeContext *ctx, const MimeQpBytes *asBytes, MimeQpState *s, const char *end);
static inline void mimeQpWide(MimeContext *ctx, const MimeQpTokens &, MimeQpState *s,
                              const char *end) {
  mimeQpWide(ctx, nullptr, s, end);
}
static inline void mimeQpWide(MimeContext *ctx, const MimeQpBytes &bytes, MimeQpState *s,
                              const char *end) {
  mimeQpWide(ctx, &bytes, s, end);
}

#endif
