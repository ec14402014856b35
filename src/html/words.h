/*
 * words.h -- the one text loop of html text: words, and the single
 * blanks between them, written as they stand in one piece; other white
 * space collapsed (or kept in a pre element); control bytes dropped;
 * U+00A0 a blank of its own.  The layout runs it over text it is given
 * (a reference's characters, an alt text); the express loop runs it over
 * a span's text, where "<" and "&" end it too and a 0xC2 last in the
 * span waits for the byte after it.
 *
 * Where a run of words may end is found by a scanner: its next(p) is
 * the first byte from p on that may end one (white space, control
 * bytes, 0x7F, 0xC2, with markup "<" and "&"; a blank only where the
 * byte after it may end one too), or the end.  It may stop early -- the
 * loop looks at every byte it stops at -- but never late.
 */
#ifndef MIME_HTML_WORDS_H
#define MIME_HTML_WORDS_H

#include "parts.h" /* the vector header too, where the processor has it */

/* Bytes that are neither white space nor control bytes. */
static inline int mimeHtmlIsWordByte(unsigned char c) { return c > ' ' && c != 0x7F; }

/* 1 when c may end a run of words by itself (not a blank). */
template <bool markup> static inline int mimeHtmlStopsWords(unsigned char c) {
  return (c < ' ' || c == 0x7F || c == 0xC2 || (markup && (c == '<' || c == '&')));
}

#if MIME_SCAN_SSE2
/* The lanes of 16 bytes that may end a run of words, but a blank before
 * another word byte; a blank last may end one. */
template <bool markup> static inline unsigned mimeHtmlRunStops(__m128i v) {
  const __m128i blank = _mm_set1_epi8(' '), del = _mm_set1_epi8(0x7F),
                lead = _mm_set1_epi8((char)0xC2);
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v); /* at most ' ' */
  __m128i hit = _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, del), _mm_cmpeq_epi8(v, lead)));
  if (markup)
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
  const unsigned stops = (unsigned)_mm_movemask_epi8(hit);
  const unsigned blanks = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank));
  return (stops & ~blanks) | (blanks & ((stops >> 1) | 0x8000u));
}
#endif

/* The scanner of text the layout is given: 16 bytes a look, the last few
 * with the 16 bytes that end at end when the text from from on holds
 * them. */
struct MimeHtmlFlowScan {
  const unsigned char *from, *end;

  const unsigned char *next(const unsigned char *p) const {
#if MIME_SCAN_SSE2
    for (; end - p >= 16; p += 16) {
      const unsigned mask =
          mimeHtmlRunStops<false>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
      if (mask != 0) return p + __builtin_ctz(mask);
    }
    if (p == end) return p;
    if (end - from >= 16) {
      const unsigned rest = (unsigned)(end - p);
      const unsigned mask =
          mimeHtmlRunStops<false>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16))) >>
          (16 - rest);
      return mask != 0 ? p + __builtin_ctz(mask) : end;
    }
#endif
    while (p < end && *p != ' ' && !mimeHtmlStopsWords<false>(*p)) ++p;
    return p;
  }
};

/* 1 when the byte at p (before end) is part of a word: U+00A0 is not,
 * nor, with markup, "<", "&" and a 0xC2 last before end. */
template <bool markup>
static inline int mimeHtmlWordAt(const unsigned char *p, const unsigned char *end) {
  if (markup && (*p == '<' || *p == '&')) return 0;
  if (*p == 0xC2) return p + 1 < end ? p[1] != 0xA0 : !markup;
  return mimeHtmlIsWordByte(*p);
}

/* White space or a control byte at p that ends no text: SP, TAB, CR, LF
 * and FF collapse, or stand in a pre element; the rest is dropped. */
void mimeHtmlWhiteSpace(MimeHtmlOut *w, unsigned char c);

/* The text from p on up to end, or with markup up to the first "<" or
 * "&" (returned), or a 0xC2 last before end (returned). */
template <bool markup, class Scan>
static inline const unsigned char *mimeHtmlWords(MimeHtmlOut *w, Scan &scan,
                                                 const unsigned char *p,
                                                 const unsigned char *end) {
  while (p < end) {
    const unsigned char c = *p;
    if (!mimeHtmlWordAt<markup>(p, end)) {
      if (markup && (c == '<' || c == '&')) return p;
      if (c == 0xC2) {
        if (markup && p + 1 == end) return p; /* it waits for the next span */
        p += 2; /* U+00A0: a blank of its own */
        w->h->lastCr = 0;
        mimeHtmlText(w, " ", 1);
      } else if (w->h->pre == 0 && mimeHtmlIsBlankByte(c)) {
        mimeHtmlSpace(w); /* the white space of most text, collapsed */
        do ++p;
        while (p < end && mimeHtmlIsBlankByte(*p));
      } else {
        mimeHtmlWhiteSpace(w, c);
        ++p;
      }
      continue;
    }
    /* A word begins at p: it goes on past single blanks between words. */
    const unsigned char *words = p++;
    while (p < end) {
      p = scan.next(p);
      if (p == end) break;
      if (*p == ' ') {
        if (p + 1 < end && mimeHtmlWordAt<markup>(p + 1, end)) {
          p += 2;
          continue;
        }
        break;
      }
      if (!mimeHtmlWordAt<markup>(p, end)) break;
      ++p; /* a lead byte 0xC2 of another character, or an early stop */
    }
    w->h->lastCr = 0;
    mimeHtmlText(w, reinterpret_cast<const char *>(words), (size_t)(p - words));
  }
  return p;
}

#endif
