/*
 * The layout of html text: words and the blanks between them, line ends,
 * blank lines between blocks, the "> " of quoted lines and the bullet or
 * number of a list item, written as lines of text, each ended by an LF; a
 * blank line is an LF alone.
 */
#include <stdio.h>
#include <string.h>

#include "../scan/cpu.h"
#include "parts.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif

namespace {

enum { MIME_HTML_BREAKS_MAX = 3 }; /* line ends in a row: two blank lines */

void mimeHtmlPut(MimeHtmlOut *w, const char *bytes, size_t n) {
  if (n <= 8) { /* most pieces are words: no call for them */
    for (size_t k = 0; k < n; ++k) w->o[k] = bytes[k];
  } else {
    memcpy(w->o, bytes, n);
  }
  w->o += n;
}

/* One line end. */
void mimeHtmlWriteBreak(MimeHtmlOut *w) {
  *w->o++ = '\n';
  w->h->lineText = 0;
  ++w->h->breaks;
}

/* The line ends the blocks before the next text asked for. */
void mimeHtmlWantedBreaks(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  if (h->anyText)
    while (h->breaks < h->wantBreaks) mimeHtmlWriteBreak(w);
  h->wantBreaks = 0;
}

/* What a line begins with: "> " for each quote level (four at most),
 * then the due item's indent and bullet or number. */
void mimeHtmlLineStart(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  const int quotes = h->quotes < MIME_HTML_QUOTES_SHOWN ? h->quotes : MIME_HTML_QUOTES_SHOWN;
  for (int k = 0; k < quotes; ++k) mimeHtmlPut(w, "> ", 2);
  if (h->itemDue) {
    int indent = h->itemLevel - 1;
    if (indent > MIME_HTML_INDENTS_SHOWN) indent = MIME_HTML_INDENTS_SHOWN;
    for (int k = 0; k < indent; ++k) mimeHtmlPut(w, "  ", 2);
    if (h->itemNumber > 0) {
      char number[16];
      int digits = snprintf(number, sizeof number, "%d. ", (int)h->itemNumber);
      mimeHtmlPut(w, number, (size_t)digits);
    } else {
      mimeHtmlPut(w, "* ", 2);
    }
    h->itemDue = 0;
  }
  h->lineText = 1;
  h->anyText = 1;
  h->breaks = 0;
  h->space = 0;
}

/* Keeps a link's text, to compare with its address when it ends. */
void mimeHtmlKeepLinkText(MimeHtmlState *h, const char *text, size_t n) {
  if (!h->linkOpen) return;
  size_t room = (size_t)(MIME_HTML_KEEP_MAX - h->linkTextLen);
  if (n > room) {
    h->linkTextOver = 1;
    n = room;
  }
  memcpy(h->linkText + h->linkTextLen, text, n);
  h->linkTextLen += (int32_t)n;
}

int mimeHtmlIsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

/* Bytes that are neither white space nor control bytes. */
int mimeHtmlIsWordByte(unsigned char c) { return c > ' ' && c != 0x7F; }

/* A white-space byte of a pre element: blanks are text, line ends are
 * line ends (CR LF one). */
void mimeHtmlPreBlank(MimeHtmlOut *w, unsigned char c) {
  MimeHtmlState *h = w->h;
  const int pairedLf = c == '\n' && h->lastCr;
  h->lastCr = c == '\r';
  if (pairedLf) return;
  if (c == '\n' || c == '\r') {
    mimeHtmlWantedBreaks(w);
    if (h->lineText || h->anyText) mimeHtmlWriteBreak(w);
  } else if (c == '\f') {
    /* a page feed shows as nothing */
  } else {
    mimeHtmlText(w, " ", 1);
  }
}

} // namespace

void mimeHtmlText(MimeHtmlOut *w, const char *text, size_t n) {
  MimeHtmlState *h = w->h;
  if (h->templates > 0 || n == 0) return;
  if (h->wantBreaks > 0) mimeHtmlWantedBreaks(w); /* a block ends the line */
  if (!h->lineText) {
    mimeHtmlLineStart(w);
  } else if (h->space) {
    mimeHtmlPut(w, " ", 1);
    mimeHtmlKeepLinkText(h, " ", 1);
    h->space = 0;
  }
  mimeHtmlPut(w, text, n);
  mimeHtmlKeepLinkText(h, text, n);
}

void mimeHtmlSpace(MimeHtmlOut *w) {
  if (w->h->lineText) w->h->space = 1;
}

void mimeHtmlBlock(MimeHtmlOut *w, int breaks) {
  MimeHtmlState *h = w->h;
  if (h->wantBreaks < breaks) h->wantBreaks = breaks;
  h->space = 0;
}

void mimeHtmlLineBreak(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  if (h->templates > 0 || !h->anyText) return;
  mimeHtmlWantedBreaks(w);
  if (h->breaks < MIME_HTML_BREAKS_MAX) mimeHtmlWriteBreak(w);
  h->space = 0;
}

#if MIME_SCAN_SSE2
/* The lanes of 16 bytes that end a run of word bytes: white space,
 * control bytes, 0x7F and 0xC2 (which may begin U+00A0), but not a blank
 * between two word bytes (the caller's run never begins with a blank);
 * a blank before another stop, or last, ends it. */
static inline unsigned mimeHtmlRunStops(__m128i v) {
  const __m128i blank = _mm_set1_epi8(' '), del = _mm_set1_epi8(0x7F),
                lead = _mm_set1_epi8((char)0xC2);
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v); /* at most ' ' */
  __m128i hit = _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, lead)));
  const unsigned stops = (unsigned)_mm_movemask_epi8(hit);
  const unsigned blanks = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank));
  return (stops & ~blanks) | (blanks & ((stops >> 1) | 0x8000u));
}
#endif

/* The bytes at p that are surely word bytes, and single blanks between
 * them: 16 at a time where the processor allows, the last few with the
 * 16 bytes that end at n when the text from from on holds them. */
static inline size_t mimeHtmlPlainBytes(const unsigned char *from, const unsigned char *p,
                                        size_t n) {
  size_t k = 0;
  (void)from; /* read before p only by the vector step */
#if MIME_SCAN_SSE2
  for (; k + 16 <= n; k += 16) {
    const unsigned mask =
        mimeHtmlRunStops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k)));
    if (mask != 0) return k + (size_t)__builtin_ctz(mask);
  }
  if (k == n) return k;
  if ((size_t)(p + n - from) >= 16) {
    const unsigned rest = (unsigned)(n - k);
    const unsigned mask =
        mimeHtmlRunStops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16))) >>
        (16 - rest);
    return mask != 0 ? k + (size_t)__builtin_ctz(mask) : n;
  }
#endif
  while (k < n && p[k] > ' ' && p[k] != 0x7F && p[k] != 0xC2) ++k;
  return k;
}

/* 1 when the byte at p (before end) is part of a word: U+00A0 is not. */
static inline int mimeHtmlWordAt(const unsigned char *p, const unsigned char *end) {
  return mimeHtmlIsWordByte(*p) && !(p[0] == 0xC2 && p + 1 < end && p[1] == 0xA0);
}

void mimeHtmlFlow(MimeHtmlOut *w, const unsigned char *bytes, size_t n) {
  MimeHtmlState *h = w->h;
  const unsigned char *p = bytes, *end = bytes + n;
  while (p < end) {
    /* Words and the single blanks between them are written as they stand,
     * in one piece: only other white space has to be collapsed. */
    const unsigned char *words = p;
    while (p < end && !(p == words && *p == ' ')) {
      p += mimeHtmlPlainBytes(bytes, p, (size_t)(end - p));
      if (p == end) break;
      if (mimeHtmlWordAt(p, end)) {
        ++p; /* 0x7F aside, a lead byte 0xC2 of another character */
      } else if (*p == ' ' && p > words && p + 1 < end && mimeHtmlWordAt(p + 1, end)) {
        p += 2;
      } else {
        break;
      }
    }
    if (p > words) {
      h->lastCr = 0;
      mimeHtmlText(w, reinterpret_cast<const char *>(words), (size_t)(p - words));
      continue;
    }
    const unsigned char c = *p++;
    if (c == 0xC2) { /* U+00A0: a blank of its own */
      ++p;
      h->lastCr = 0;
      mimeHtmlText(w, " ", 1);
    } else if (!mimeHtmlIsBlank(c)) {
      /* a control byte (NUL among them): never on screen */
    } else if (h->pre > 0) {
      if (h->templates == 0) mimeHtmlPreBlank(w, c);
    } else {
      mimeHtmlSpace(w);
    }
  }
}

void mimeHtmlFinishLines(MimeHtmlOut *w) {
  if (w->h->lineText) mimeHtmlWriteBreak(w);
}
