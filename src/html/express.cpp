/*
 * The express loop of html text: most of a part is text, tags that close
 * in the same span and references that end in it, and this loop reads
 * them at once.  A tag is read from its "<" to its ">" without a change
 * to the state, so that whatever the loop cannot finish -- a tag cut by
 * the span's end, a reference in a kept value, a comment, a parse error --
 * is read again from its "<" or "&" by the tokenizer's states, which take
 * everything a byte at a time; the text is the same either way.
 */
#include "parts.h"
#include "words.h"

namespace {

#if MIME_SCAN_SSE2
/* The bytes of the 64 at p that may end a run of words, bit k for byte
 * k: the text loop's stops of each 16 (a blank last in each may stop
 * early, which the loop allows). */
static inline uint64_t mimeHtmlStops64(const unsigned char *p) {
  uint64_t stops = 0;
  for (int k = 0; k < 4; ++k)
    stops |= (uint64_t)mimeHtmlRunStops<true>(
                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k)))
             << (16 * k);
  return stops;
}
#endif

/* The scanner of a span's text: the stop bits of up to 64 bytes, kept
 * between looks, so that the next stop after a word or a tag is most
 * often a shift and a count. */
struct MimeHtmlSpanScan {
  const unsigned char *from, *end;
  const unsigned char *base; /* the bits' first byte */
  size_t len;                /* the bytes they cover */
  uint64_t bits;

  const unsigned char *next(const unsigned char *p) {
    if (p == end) return end;
    for (;;) {
      const size_t at = (size_t)(p - base);
      if (at < len) {
        const uint64_t rest = bits >> at;
        if (rest != 0) return p + __builtin_ctzll(rest);
        p = base + len;
        if (p == end) return end;
      }
      fill(p);
    }
  }

  void fill(const unsigned char *block) {
    base = block;
    len = end - block < 64 ? (size_t)(end - block) : 64;
#if MIME_SCAN_SSE2
    if (len == 64) {
      bits = mimeHtmlStops64(block);
      return;
    }
    if (end - from >= 64) { /* the 64 bytes that end at end */
      bits = mimeHtmlStops64(end - 64) >> (64 - len);
      return;
    }
#endif
    bits = 0;
    for (size_t k = 0; k < len; ++k) {
      const unsigned char c = block[k];
      const int stop = c == ' ' ? k + 1 == len || block[k + 1] == ' ' ||
                                      mimeHtmlStopsWords<true>(block[k + 1])
                                : mimeHtmlStopsWords<true>(c);
      bits |= (uint64_t)stop << k;
    }
  }
};

static inline const unsigned char *mimeHtmlSkipBlanks(const unsigned char *p,
                                                      const unsigned char *end) {
  while (p < end && mimeHtmlIsBlankByte(*p)) ++p;
  return p;
}

/* 1 when the n bytes at name are the lowercase name kept, in any case. */
static inline int mimeHtmlIsKeptName(const unsigned char *name, size_t n, const char *kept) {
  size_t k = 0;
  for (; k < n && kept[k] != '\0'; ++k)
    if (mimeHtmlLower(name[k]) != (unsigned char)kept[k]) return 0;
  return k == n && kept[k] == '\0';
}

/* The kept attribute's value, from the tag's bytes. */
struct MimeHtmlKept {
  const char *name; /* the attribute the element keeps, or null */
  int seen;         /* the first one wins */
  const unsigned char *value;
  size_t len;
};

/* The attributes of a tag, q after its name, up to its ">": the position
 * after it, or null when the states must read them (a value cut by the
 * span's end, a reference in the kept value, a parse error). */
const unsigned char *mimeHtmlAttributes(const unsigned char *q, const unsigned char *end,
                                        MimeHtmlKept *kept) {
  for (;;) {
    q = mimeHtmlSkipBlanks(q, end);
    if (q == end) return nullptr;
    if (*q == '>') return q + 1;
    if (*q == '/') return q + 1 < end && q[1] == '>' ? q + 2 : nullptr;
    if (!mimeHtmlIsNameByte(*q)) return nullptr; /* "=", a quote or "<" first */
    const unsigned char *name = q;
    while (q < end && mimeHtmlIsNameByte(*q)) ++q;
    const int keeps = kept->name != nullptr && !kept->seen &&
                      mimeHtmlIsKeptName(name, (size_t)(q - name), kept->name);
    q = mimeHtmlSkipBlanks(q, end);
    if (q == end) return nullptr;
    const unsigned char *value = q;
    size_t len = 0;
    if (*q == '=') {
      q = mimeHtmlSkipBlanks(q + 1, end);
      if (q == end) return nullptr;
      const unsigned char quote = *q;
      if (quote == '"' || quote == '\'') {
        /* A reference in another value never reaches past the quote; the
         * states keep a NUL of the kept value as a blank. */
        value = q + 1;
        q = keeps ? mimeHtmlFindAny(value, value, end, quote, '&', '\0')
                  : mimeHtmlFindAny(value, value, end, quote, quote, quote);
        if (q == end || *q != quote) return nullptr;
        len = (size_t)(q - value);
        ++q;
      } else if (quote != '>') {
        value = q;
        while (q < end && !mimeHtmlIsBlankByte(*q) && *q != '>' &&
               !(keeps && (*q == '&' || *q == '\0')))
          ++q;
        if (q == end || (keeps && (*q == '&' || *q == '\0'))) return nullptr;
        len = (size_t)(q - value);
      }
    }
    if (keeps) *kept = MimeHtmlKept{kept->name, 1, value, len};
  }
}

/* A tag at p (its "<") that ends before end: it is done and the position
 * after it returned, or null when the states must read it (nothing has
 * changed then). */
const unsigned char *mimeHtmlWholeTag(MimeHtmlOut *w, const unsigned char *p,
                                      const unsigned char *end) {
  if (end - p < 3) return nullptr; /* "<", a letter and ">" at the least */
  const int endTag = p[1] == '/';
  const unsigned char *q = p + 1 + endTag;
  if (!mimeHtmlIsAlpha(*q)) return nullptr;
  const unsigned char *name = q;
  while (q < end && mimeHtmlIsNameByte(*q)) ++q;
  if (q == end) return nullptr;
  /* A name that ends in "=", a quote or "<" goes on in the states. */
  if (*q != '>' && *q != '/' && !mimeHtmlIsBlankByte(*q)) return nullptr;
  const int element = mimeHtmlElementOf(name, (size_t)(q - name), (size_t)(end - name));
  MimeHtmlKept kept = {endTag || element == 0 ? nullptr : mimeHtmlKeptAttribute(element), 0,
                       nullptr, 0};
  q = *q == '>' ? q + 1 : mimeHtmlAttributes(q, end, &kept);
  if (q == nullptr) return nullptr;
  /* The kept value read straight from the span, as the states would
   * have kept it (a NUL in it went to the states). */
  const size_t keepMax = MIME_HTML_KEEP_MAX;
  const MimeHtmlKeptValue value = {reinterpret_cast<const char *>(kept.value),
                                   kept.len < keepMax ? kept.len : keepMax, kept.seen,
                                   kept.len > keepMax};
  MimeHtmlState *h = w->h;
  const int raw = mimeHtmlTagDoes(w, element, endTag, &value);
  if (raw != 0) {
    h->rawElement = raw;
    h->state = MIME_HTML_RAW;
  }
  return q;
}

} // namespace

const unsigned char *mimeHtmlExpress(MimeHtmlOut *w, const unsigned char *from,
                                     const unsigned char *p, const unsigned char *end) {
  MimeHtmlState *h = w->h;
  MimeHtmlSpanScan scan = {from, end, p, 0, 0};
  for (;;) {
    p = mimeHtmlWords<true>(w, scan, p, end);
    if (p == end) return p;
    if (*p == 0xC2) { /* last in the span: U+00A0 when 0xA0 comes next */
      h->heldLead = 1;
      return end;
    }
    if (*p == '<') {
      const unsigned char *after = mimeHtmlWholeTag(w, p, end);
      if (after == nullptr) {
        h->state = MIME_HTML_TAG_OPEN;
        return p + 1;
      }
      p = after;
      if (h->state != MIME_HTML_DATA) return p; /* raw text */
      continue;
    }
    const unsigned char *after = mimeHtmlWholeReference(w, p + 1, end);
    if (after == nullptr) {
      h->state = MIME_HTML_REFERENCE;
      h->refReturn = MIME_HTML_DATA;
      h->refLen = 0;
      return p + 1;
    }
    p = after;
  }
}
