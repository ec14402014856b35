/*
 * parts.h -- how the converter's files meet: the express loop
 * (express.cpp) reads text, whole tags and whole references where a span
 * holds them, the tokenizer's states (tokenizer.cpp) read everything else
 * a byte at a time; both hand text, references (references.cpp) and tags
 * (elements.cpp) to the layout (layout.cpp), which writes the lines.
 */
#ifndef MIME_HTML_PARTS_H
#define MIME_HTML_PARTS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../reader/context.h"
#include "../scan/cpu.h"
#include "html.h"

#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif

/* One call's output: the line's end so far, and where lines go. */
typedef struct MimeHtmlOut {
  MimeContext *ctx;
  MimeHtmlState *h;
  unsigned char *o;
  MimeHtmlSink *sink;
} MimeHtmlOut;

/* The tokenizer's states, in the context's html record. */
enum MimeHtmlTokenState {
  MIME_HTML_DATA = 0,
  MIME_HTML_TAG_OPEN,           /* after "<" */
  MIME_HTML_END_TAG_OPEN,       /* after "</" */
  MIME_HTML_TAG_NAME,
  MIME_HTML_BEFORE_ATTR_NAME,
  MIME_HTML_ATTR_NAME,
  MIME_HTML_AFTER_ATTR_NAME,
  MIME_HTML_BEFORE_ATTR_VALUE,
  MIME_HTML_ATTR_VALUE_DOUBLE,
  MIME_HTML_ATTR_VALUE_SINGLE,
  MIME_HTML_ATTR_VALUE_BARE,
  MIME_HTML_AFTER_ATTR_VALUE,   /* after a quoted value */
  MIME_HTML_SELF_CLOSING,       /* after "/" in a tag */
  MIME_HTML_DECLARATION,        /* after "<!": "--" opens a comment */
  MIME_HTML_BOGUS_COMMENT,      /* up to the next ">" */
  MIME_HTML_COMMENT_START,
  MIME_HTML_COMMENT_START_DASH,
  MIME_HTML_COMMENT,
  MIME_HTML_COMMENT_END_DASH,
  MIME_HTML_COMMENT_END,
  MIME_HTML_COMMENT_END_BANG,
  MIME_HTML_RAW,                /* raw text, up to "</" and the element's name */
  MIME_HTML_RAW_LESS,           /* raw text after "<" */
  MIME_HTML_RAW_END,            /* raw text after "</" and rawMatched bytes of the name */
  MIME_HTML_REFERENCE           /* after "&" */
};

/* ---- Bytes ---------------------------------------------------------- */

/* What each byte is to the tokenizer, a table built at compile time. */
enum {
  MIME_HTML_BLANK = 1, /* white space: SP, TAB, LF, CR, FF */
  MIME_HTML_ALPHA = 2, /* an ASCII letter */
  MIME_HTML_DIGIT = 4, /* an ASCII digit */
  /* A byte that goes on a tag's or an attribute's name as it stands (the
   * states that end a name, or change it, take the others one by one). */
  MIME_HTML_NAME = 8
};

struct MimeHtmlByteClasses {
  uint8_t of[256];
};

constexpr MimeHtmlByteClasses mimeHtmlClassify() {
  MimeHtmlByteClasses t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') k |= MIME_HTML_BLANK;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) k |= MIME_HTML_ALPHA;
    if (c >= '0' && c <= '9') k |= MIME_HTML_DIGIT;
    if (c > ' ' && c != '/' && c != '>' && c != '=' && c != '"' && c != '\'' && c != '<')
      k |= MIME_HTML_NAME;
    t.of[c] = k;
  }
  return t;
}
inline constexpr MimeHtmlByteClasses kMimeHtmlClasses = mimeHtmlClassify();

static inline int mimeHtmlIsBlankByte(unsigned char c) {
  return kMimeHtmlClasses.of[c] & MIME_HTML_BLANK;
}

static inline int mimeHtmlIsAlpha(unsigned char c) {
  return kMimeHtmlClasses.of[c] & MIME_HTML_ALPHA;
}

static inline int mimeHtmlIsAlnum(int c) {
  return kMimeHtmlClasses.of[(unsigned char)c] & (MIME_HTML_ALPHA | MIME_HTML_DIGIT);
}

static inline unsigned char mimeHtmlLower(unsigned char c) {
  return (unsigned char)(c - 'A') < 26 ? (unsigned char)(c | 0x20) : c;
}

static inline int mimeHtmlIsNameByte(unsigned char c) {
  return kMimeHtmlClasses.of[c] & MIME_HTML_NAME;
}

/* The length of a name in the converter's tables, at compile time. */
constexpr size_t mimeHtmlLength(const char *name) {
  size_t n = 0;
  while (name[n] != '\0') ++n;
  return n;
}

/* The first bytes of a text (at most eight) as memcpy reads them into a
 * number, the rest 0: for comparing a few bytes at once. */
template <size_t N> constexpr uint64_t mimeHtmlPacked(const char (&text)[N]) {
  uint64_t packed = 0;
  for (size_t k = 0; k + 1 < N && k < 8; ++k) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    packed |= (uint64_t)(unsigned char)text[k] << (8 * (7 - k));
#else
    packed |= (uint64_t)(unsigned char)text[k] << (8 * k);
#endif
  }
  return packed;
}

/* The first of the bytes at p up to end that is a, b or c, or end: 16 a
 * look where the processor allows, the last few with the 16 bytes that
 * end at end when the bytes from from on (before p) hold them. */
static inline const unsigned char *mimeHtmlFindAny(const unsigned char *from,
                                                   const unsigned char *p,
                                                   const unsigned char *end, unsigned char a,
                                                   unsigned char b, unsigned char c) {
  (void)from; /* read before p only by the vector step */
#if MIME_SCAN_SSE2
  const __m128i va = _mm_set1_epi8((char)a), vb = _mm_set1_epi8((char)b),
                vc = _mm_set1_epi8((char)c);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned hit = (unsigned)_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc)));
    if (hit != 0) return p + __builtin_ctz(hit);
  }
  if (p == end) return p;
  if (end - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(end - 16));
    const unsigned hit =
        (unsigned)_mm_movemask_epi8(_mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc))) >>
        (16 - (end - p));
    return hit != 0 ? p + __builtin_ctz(hit) : end;
  }
#endif
  while (p < end && *p != a && *p != b && *p != c) ++p;
  return p;
}

/* ---- Layout --------------------------------------------------------- */

/* n bytes at o, as they stand: pieces up to 32 bytes (most are words)
 * without a call, as two copies that may overlap. */
static inline void mimeHtmlPut(MimeHtmlOut *w, const char *bytes, size_t n) {
  unsigned char *o = w->o;
  if (n > 16 && n <= 32) {
    unsigned char head[16], tail[16];
    memcpy(head, bytes, 16);
    memcpy(tail, bytes + n - 16, 16);
    memcpy(o, head, 16);
    memcpy(o + n - 16, tail, 16);
  } else if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    memcpy(&head, bytes, 8);
    memcpy(&tail, bytes + n - 8, 8);
    memcpy(o, &head, 8);
    memcpy(o + n - 8, &tail, 8);
  } else if (n < 8) {
    if (n >= 4) {
      uint32_t head, tail;
      memcpy(&head, bytes, 4);
      memcpy(&tail, bytes + n - 4, 4);
      memcpy(o, &head, 4);
      memcpy(o + n - 4, &tail, 4);
    } else {
      for (size_t k = 0; k < n; ++k) o[k] = (unsigned char)bytes[k];
    }
  } else {
    memcpy(o, bytes, n);
  }
  w->o = o + n;
}

/* Text of the flow: white space (SP, TAB, CR, LF, FF) collapses to one
 * blank between words, or is kept in a pre element, where a line end is
 * a line end; other control bytes are dropped; U+00A0 is a blank that
 * never collapses. */
void mimeHtmlFlow(MimeHtmlOut *w, const unsigned char *bytes, size_t n);

/* n bytes written as they stand on the current line (no white space or
 * control byte among them): the line's start, the blank due and the
 * line ends due are written first. */
void mimeHtmlTextAfter(MimeHtmlOut *w, const char *text, size_t n);

/* The same, for text that goes on a line in mid-flow, as most does: the
 * layout's work is the blank due and the copy. */
static inline void mimeHtmlText(MimeHtmlOut *w, const char *text, size_t n) {
  MimeHtmlState *h = w->h;
  if ((h->wantBreaks | h->templates | h->linkOpen) == 0 && h->lineText && n > 0) {
    if (h->space) {
      *w->o++ = ' ';
      h->space = 0;
    }
    mimeHtmlPut(w, text, n);
  } else {
    mimeHtmlTextAfter(w, text, n);
  }
}

/* Collapsible white space before the next text (none of a template's
 * content, which shows nothing). */
static inline void mimeHtmlSpace(MimeHtmlOut *w) {
  if (w->h->lineText && w->h->templates == 0) w->h->space = 1;
}

/* The next text begins a line (1), or follows a blank line (2). */
static inline void mimeHtmlBlock(MimeHtmlOut *w, int breaks) {
  MimeHtmlState *h = w->h;
  if (h->wantBreaks < breaks) h->wantBreaks = breaks;
  h->space = 0;
}

/* A line end where it stands (br): an empty line when the line has no
 * text; no more than two empty lines in a row. */
void mimeHtmlLineBreak(MimeHtmlOut *w);

/* The part ends: a line with text gets its end. */
void mimeHtmlFinishLines(MimeHtmlOut *w);

/* ---- Elements ------------------------------------------------------- */

/* The element of the tag name of n bytes at name, as written (any case):
 * 1 or more, or 0 for one that is nothing but its text.  readable bytes
 * from name on (n or more) may be read. */
int mimeHtmlElementOf(const unsigned char *name, size_t n, size_t readable);

/* The attribute whose value element keeps (an address, an alt text):
 * its lowercase name, or null. */
const char *mimeHtmlKeptAttribute(int element);

/* The value a tag kept (a link's address, an image's alt text): its
 * first MIME_HTML_KEEP_MAX bytes at most; set when the tag had the
 * attribute, over when the value was longer. */
typedef struct MimeHtmlKeptValue {
  const char *bytes;
  size_t len;
  int set;
  int over;
} MimeHtmlKeptValue;

/* What the tag of element (an end tag when end), with its kept value,
 * does.  Returns the raw-text element it opens (1 or more), or 0. */
int mimeHtmlTagDoes(MimeHtmlOut *w, int element, int end, const MimeHtmlKeptValue *kept);

/* The tag the states just read (name, end or start, kept attribute in
 * the state), as mimeHtmlTagDoes. */
int mimeHtmlTag(MimeHtmlOut *w);

/* The lowercase name of raw-text element k, whose end tag ends its text. */
const char *mimeHtmlRawName(int k);

/* A link's text ends: its address follows when it differs from it. */
void mimeHtmlEndLink(MimeHtmlOut *w);

/* 1 when the attribute just named is the one the tag keeps. */
int mimeHtmlKeepsAttribute(const MimeHtmlState *h);

/* ---- References ----------------------------------------------------- */

/* The reference in h->ref (refLen bytes after its "&") ends at c (-1: the
 * part's end).  Its characters go to the text (inAttribute 0) or to the
 * kept value.  Returns 1 when c was its ";" and is taken, 0 when c is
 * read again by the state the reference returns to. */
int mimeHtmlResolveReference(MimeHtmlOut *w, int c, int inAttribute);

/* A reference in the text, p just after its "&": when the bytes up to
 * end hold all of it and it is a name the table has or a number, each
 * ended by ";", its characters are written and the position after it is
 * returned; otherwise null, and the states read it. */
const unsigned char *mimeHtmlWholeReference(MimeHtmlOut *w, const unsigned char *p,
                                            const unsigned char *end);

/* 1 when c goes on the reference being read. */
int mimeHtmlReferenceTakes(const MimeHtmlState *h, int c);

/* Appends n bytes to the kept attribute value. */
void mimeHtmlKeepBytes(MimeHtmlState *h, const char *bytes, size_t n);

/* ---- The express loop ----------------------------------------------- */

/* Text from p on (the state DATA), with the tags and references the span
 * holds whole, up to end or to the first thing only the states can read;
 * returns where the states go on (their state set), or end.  Bytes from
 * from on, before p, may be read too. */
const unsigned char *mimeHtmlExpress(MimeHtmlOut *w, const unsigned char *from,
                                     const unsigned char *p, const unsigned char *end);

#endif
