/*
 * The tokenizer of html text: the HTML Standard's tokenization states
 * where they matter for the text -- data, tags and their attributes,
 * comments, declarations, raw text and character references -- one byte
 * at a time, so that a span may end anywhere: every state lives in the
 * context's html record.  Text between tags is taken a word at a time.
 */
#include <string.h>

#include "../scan/cpu.h"
#if MIME_SCAN_SSE2
#include <emmintrin.h>
#endif
#include "html.h"
#include "parts.h"

namespace {

enum State {
  DATA = 0,
  TAG_OPEN,           /* after "<" */
  END_TAG_OPEN,       /* after "</" */
  TAG_NAME,
  BEFORE_ATTR_NAME,
  ATTR_NAME,
  AFTER_ATTR_NAME,
  BEFORE_ATTR_VALUE,
  ATTR_VALUE_DOUBLE,
  ATTR_VALUE_SINGLE,
  ATTR_VALUE_BARE,
  AFTER_ATTR_VALUE,   /* after a quoted value */
  SELF_CLOSING,       /* after "/" in a tag */
  DECLARATION,        /* after "<!": "--" opens a comment */
  BOGUS_COMMENT,      /* up to the next ">" */
  COMMENT_START,
  COMMENT_START_DASH,
  COMMENT,
  COMMENT_END_DASH,
  COMMENT_END,
  COMMENT_END_BANG,
  RAW,                /* raw text, up to "</" and the element's name */
  RAW_LESS,           /* raw text after "<" */
  RAW_END,            /* raw text after "</" and rawMatched bytes of the name */
  REFERENCE           /* after "&" */
};

int mimeHtmlIsBlankByte(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

int mimeHtmlIsAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

unsigned char mimeHtmlLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? (unsigned char)(c | 0x20) : c;
}

/* A byte that goes on a tag's or an attribute's name as it stands (the
 * states that end a name, or change it, take the others one by one). */
int mimeHtmlIsNameByte(unsigned char c) {
  return c > ' ' && c != '/' && c != '>' && c != '=' && c != '"' && c != '\'' && c != '<';
}

/* Appends c to a name of at most MIME_HTML_NAME_MAX bytes; a longer one
 * is marked too long (its length MIME_HTML_NAME_MAX + 1). */
void mimeHtmlNameAdd(char *name, int32_t *len, unsigned char c) {
  if (*len < MIME_HTML_NAME_MAX) {
    name[(*len)++] = (char)mimeHtmlLower(c);
    name[*len] = '\0';
  } else {
    *len = MIME_HTML_NAME_MAX + 1;
  }
}

/* Appends the run of name bytes at p to the name; returns its length. */
size_t mimeHtmlNameRun(char *name, int32_t *len, const unsigned char *p, size_t n) {
  size_t k = 0;
  while (k < n && mimeHtmlIsNameByte(p[k])) ++k;
  if (k == 0) return 0;
  const size_t room = *len < MIME_HTML_NAME_MAX ? (size_t)(MIME_HTML_NAME_MAX - *len) : 0;
  const size_t kept = k < room ? k : room;
  for (size_t i = 0; i < kept; ++i) name[*len + (int32_t)i] = (char)mimeHtmlLower(p[i]);
  if (k > room) {
    name[MIME_HTML_NAME_MAX] = '\0';
    *len = MIME_HTML_NAME_MAX + 1;
  } else {
    *len += (int32_t)k;
    name[*len] = '\0';
  }
  return k;
}

void mimeHtmlBeginTag(MimeHtmlState *h, int end) {
  h->endTag = end;
  h->tagNameLen = 0;
  h->tagName[0] = '\0';
  h->keepSet = 0;
  h->keepAttr = 0;
  h->keepLen = 0;
  h->keepOver = 0;
}

void mimeHtmlBeginAttribute(MimeHtmlState *h) {
  h->attrNameLen = 0;
  h->attrName[0] = '\0';
  h->keepAttr = 0;
}

/* The attribute's name is read: its value is kept when the tag needs it. */
void mimeHtmlAttributeNamed(MimeHtmlState *h) {
  if (h->attrNameLen > MIME_HTML_NAME_MAX || !mimeHtmlKeepsAttribute(h)) return;
  h->keepAttr = 1;
  h->keepSet = 1;
}

/* The tag is read: what it does, and the state after it. */
State mimeHtmlEmitTag(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  const int raw = mimeHtmlTag(w);
  if (raw == 0) return DATA;
  h->rawElement = raw;
  return RAW;
}

void mimeHtmlValueByte(MimeHtmlState *h, unsigned char c) {
  if (!h->keepAttr) return;
  char byte = c == 0 ? ' ' : (char)c;
  mimeHtmlKeepBytes(h, &byte, 1);
}

/* One byte in a state other than DATA.  Returns 1 when the byte is taken,
 * 0 when it is to be read again in the new state. */
int mimeHtmlStep(MimeHtmlOut *w, unsigned char c) {
  MimeHtmlState *h = w->h;
  switch ((State)h->state) {
  case DATA: break; /* taken by the caller */
  case TAG_OPEN:
    if (c == '!') {
      h->declMatched = 0;
      h->state = DECLARATION;
    } else if (c == '/') {
      h->state = END_TAG_OPEN;
    } else if (mimeHtmlIsAlpha(c)) {
      mimeHtmlBeginTag(h, 0);
      h->state = TAG_NAME;
      return 0;
    } else if (c == '?') {
      h->state = BOGUS_COMMENT;
    } else {
      h->state = DATA; /* a "<" of the text */
      mimeHtmlText(w, "<", 1);
      return 0;
    }
    return 1;
  case END_TAG_OPEN:
    if (mimeHtmlIsAlpha(c)) {
      mimeHtmlBeginTag(h, 1);
      h->state = TAG_NAME;
      return 0;
    }
    h->state = c == '>' ? DATA : BOGUS_COMMENT;
    return 1;
  case TAG_NAME:
    if (mimeHtmlIsBlankByte(c)) {
      h->state = BEFORE_ATTR_NAME;
    } else if (c == '/') {
      h->state = SELF_CLOSING;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      mimeHtmlNameAdd(h->tagName, &h->tagNameLen, c);
    }
    return 1;
  case BEFORE_ATTR_NAME:
    if (mimeHtmlIsBlankByte(c)) return 1;
    if (c == '/' || c == '>') {
      h->state = AFTER_ATTR_NAME;
      return 0;
    }
    mimeHtmlBeginAttribute(h);
    h->state = ATTR_NAME;
    if (c == '=') { /* a name that begins with "=" */
      mimeHtmlNameAdd(h->attrName, &h->attrNameLen, c);
      return 1;
    }
    return 0;
  case ATTR_NAME:
    if (mimeHtmlIsBlankByte(c) || c == '/' || c == '>') {
      mimeHtmlAttributeNamed(h);
      h->state = AFTER_ATTR_NAME;
      return 0;
    }
    if (c == '=') {
      mimeHtmlAttributeNamed(h);
      h->state = BEFORE_ATTR_VALUE;
      return 1;
    }
    mimeHtmlNameAdd(h->attrName, &h->attrNameLen, c);
    return 1;
  case AFTER_ATTR_NAME:
    if (mimeHtmlIsBlankByte(c)) return 1;
    if (c == '/') {
      h->state = SELF_CLOSING;
    } else if (c == '=') {
      h->state = BEFORE_ATTR_VALUE;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      mimeHtmlBeginAttribute(h);
      h->state = ATTR_NAME;
      return 0;
    }
    return 1;
  case BEFORE_ATTR_VALUE:
    if (mimeHtmlIsBlankByte(c)) return 1;
    if (c == '"') {
      h->state = ATTR_VALUE_DOUBLE;
    } else if (c == '\'') {
      h->state = ATTR_VALUE_SINGLE;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      h->state = ATTR_VALUE_BARE;
      return 0;
    }
    return 1;
  case ATTR_VALUE_DOUBLE:
  case ATTR_VALUE_SINGLE:
    if (c == (h->state == ATTR_VALUE_DOUBLE ? '"' : '\'')) {
      h->state = AFTER_ATTR_VALUE;
    } else if (c == '&') {
      h->refReturn = h->state;
      h->refLen = 0;
      h->state = REFERENCE;
    } else {
      mimeHtmlValueByte(h, c);
    }
    return 1;
  case ATTR_VALUE_BARE:
    if (mimeHtmlIsBlankByte(c)) {
      h->state = BEFORE_ATTR_NAME;
    } else if (c == '&') {
      h->refReturn = h->state;
      h->refLen = 0;
      h->state = REFERENCE;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      mimeHtmlValueByte(h, c);
    }
    return 1;
  case AFTER_ATTR_VALUE:
    if (mimeHtmlIsBlankByte(c)) {
      h->state = BEFORE_ATTR_NAME;
    } else if (c == '/') {
      h->state = SELF_CLOSING;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      h->state = BEFORE_ATTR_NAME;
      return 0;
    }
    return 1;
  case SELF_CLOSING:
    if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
      return 1;
    }
    h->state = BEFORE_ATTR_NAME;
    return 0;
  case DECLARATION:
    if (c == '-') {
      if (++h->declMatched == 2) h->state = COMMENT_START;
      return 1;
    }
    /* "<!DOCTYPE", "<![CDATA[", "<![if ...]>" and the like: up to ">". */
    h->state = BOGUS_COMMENT;
    return 0;
  case BOGUS_COMMENT:
    if (c == '>') h->state = DATA;
    return 1;
  case COMMENT_START:
    h->state = c == '-' ? COMMENT_START_DASH : c == '>' ? DATA : COMMENT;
    return c == '-' || c == '>';
  case COMMENT_START_DASH:
    h->state = c == '-' ? COMMENT_END : c == '>' ? DATA : COMMENT;
    return 1;
  case COMMENT:
    if (c == '-') h->state = COMMENT_END_DASH;
    return 1;
  case COMMENT_END_DASH:
    h->state = c == '-' ? COMMENT_END : COMMENT;
    return 1;
  case COMMENT_END:
    if (c == '>') {
      h->state = DATA;
    } else if (c == '!') {
      h->state = COMMENT_END_BANG;
    } else if (c != '-') {
      h->state = COMMENT;
    }
    return 1;
  case COMMENT_END_BANG:
    h->state = c == '-' ? COMMENT_END_DASH : c == '>' ? DATA : COMMENT;
    return 1;
  case RAW:
    if (c == '<') h->state = RAW_LESS;
    return 1;
  case RAW_LESS:
    if (c == '/') {
      h->rawMatched = 0;
      h->state = RAW_END;
      return 1;
    }
    h->state = RAW;
    return 0;
  case RAW_END: {
    const char *name = mimeHtmlRawName(h->rawElement);
    const int32_t len = (int32_t)strlen(name);
    if (h->rawMatched < len) {
      if (mimeHtmlLower(c) == (unsigned char)name[h->rawMatched]) {
        ++h->rawMatched;
        return 1;
      }
    } else if (mimeHtmlIsBlankByte(c) || c == '/' || c == '>') {
      /* The element's end tag: read on as a tag. */
      mimeHtmlBeginTag(h, 1);
      memcpy(h->tagName, name, (size_t)len + 1);
      h->tagNameLen = len;
      h->state = TAG_NAME;
      return 0;
    }
    h->state = RAW;
    return 0;
  }
  case REFERENCE: {
    if (mimeHtmlReferenceTakes(h, c)) {
      h->ref[h->refLen++] = (char)c;
      return 1;
    }
    const int inAttribute = h->refReturn != DATA;
    h->state = h->refReturn;
    return mimeHtmlResolveReference(w, c, inAttribute);
  }
  }
  return 1;
}

/* The bytes up to the next a or b, 16 at a time where the processor
 * allows, the last few with the 16 bytes that end at n when the span
 * from from on holds them. */
size_t mimeHtmlSpanTo(const unsigned char *from, const unsigned char *p, size_t n,
                      unsigned char a, unsigned char b) {
  size_t k = 0;
  (void)from; /* read before p only by the vector step */
#if MIME_SCAN_SSE2
  const __m128i va = _mm_set1_epi8((char)a), vb = _mm_set1_epi8((char)b);
  for (; k + 16 <= n; k += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    unsigned hit = (unsigned)_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)));
    if (hit != 0) return k + (size_t)__builtin_ctz(hit);
  }
  if (k == n) return k;
  if ((size_t)(p + n - from) >= 16) {
    const unsigned rest = (unsigned)(n - k);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
    unsigned hit = (unsigned)_mm_movemask_epi8(
                       _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))) >>
                   (16 - rest);
    return hit != 0 ? k + (size_t)__builtin_ctz(hit) : n;
  }
#endif
  while (k < n && p[k] != a && p[k] != b) ++k;
  return k;
}

/* States whose bytes, up to the next of two, change nothing but where
 * the state goes next: their runs are passed (or, for a kept attribute
 * value, kept) at once.  Returns the bytes taken. */
size_t mimeHtmlSkipRun(MimeHtmlState *h, const unsigned char *from, const unsigned char *p,
                       size_t n) {
  size_t k = 0;
  switch ((State)h->state) {
  case ATTR_VALUE_DOUBLE:
  case ATTR_VALUE_SINGLE: {
    k = mimeHtmlSpanTo(from, p, n, h->state == ATTR_VALUE_DOUBLE ? '"' : '\'', '&');
    if (h->keepAttr && k > 0) {
      const int32_t keptBefore = h->keepLen;
      mimeHtmlKeepBytes(h, reinterpret_cast<const char *>(p), k);
      for (int32_t i = keptBefore; i < h->keepLen; ++i)
        if (h->keep[i] == '\0') h->keep[i] = ' ';
    }
    break;
  }
  case TAG_NAME: k = mimeHtmlNameRun(h->tagName, &h->tagNameLen, p, n); break;
  case ATTR_NAME: k = mimeHtmlNameRun(h->attrName, &h->attrNameLen, p, n); break;
  case COMMENT: k = mimeHtmlSpanTo(from, p, n, '-', '-'); break;
  case RAW: k = mimeHtmlSpanTo(from, p, n, '<', '<'); break;
  case BOGUS_COMMENT: k = mimeHtmlSpanTo(from, p, n, '>', '>'); break;
  default: break;
  }
  return k;
}

/* A tag's "<" was just read: a start or end tag's name and, when the
 * name ends the tag, the tag itself are taken here at once, as the
 * states TAG_OPEN, END_TAG_OPEN and TAG_NAME would take them one byte a
 * step.  Returns where the states go on reading. */
const unsigned char *mimeHtmlTagFast(MimeHtmlOut *w, const unsigned char *from,
                                     const unsigned char *p, const unsigned char *end) {
  MimeHtmlState *h = w->h;
  int endTag = 0;
  if (p < end && *p == '/') {
    if (p + 1 >= end || !mimeHtmlIsAlpha(p[1])) return p;
    endTag = 1;
    ++p;
  } else if (p >= end || !mimeHtmlIsAlpha(*p)) {
    return p;
  }
  mimeHtmlBeginTag(h, endTag);
  h->state = TAG_NAME;
  p += mimeHtmlNameRun(h->tagName, &h->tagNameLen, p, (size_t)(end - p));
  /* Then its attributes, while they are names with quoted values and
   * blanks between them; anything else is left to the states. */
  while (p < end) {
    const unsigned char c = *p;
    switch ((State)h->state) {
    case TAG_NAME:
    case AFTER_ATTR_VALUE:
      if (c == '>') {
        h->state = mimeHtmlEmitTag(w);
        return p + 1;
      }
      if (!mimeHtmlIsBlankByte(c)) return p;
      h->state = BEFORE_ATTR_NAME;
      ++p;
      break;
    case BEFORE_ATTR_NAME:
      if (mimeHtmlIsBlankByte(c)) {
        ++p;
      } else if (c == '=' || !mimeHtmlIsNameByte(c)) {
        return p;
      } else {
        mimeHtmlBeginAttribute(h);
        h->state = ATTR_NAME;
        p += mimeHtmlNameRun(h->attrName, &h->attrNameLen, p, (size_t)(end - p));
      }
      break;
    case ATTR_NAME:
      if (c != '=') return p;
      mimeHtmlAttributeNamed(h);
      h->state = BEFORE_ATTR_VALUE;
      ++p;
      break;
    case BEFORE_ATTR_VALUE:
      if (mimeHtmlIsBlankByte(c)) {
        ++p;
      } else if (c == '"' || c == '\'') {
        h->state = c == '"' ? ATTR_VALUE_DOUBLE : ATTR_VALUE_SINGLE;
        ++p;
      } else {
        return p;
      }
      break;
    case ATTR_VALUE_DOUBLE:
    case ATTR_VALUE_SINGLE:
      p += mimeHtmlSkipRun(h, from, p, (size_t)(end - p));
      if (p == end || *p == '&') return p;
      h->state = AFTER_ATTR_VALUE; /* its closing quote */
      ++p;
      break;
    default: return p;
    }
  }
  return p;
}

} // namespace

void mimeHtmlKeepBytes(MimeHtmlState *h, const char *bytes, size_t n) {
  size_t room = (size_t)(MIME_HTML_KEEP_MAX - h->keepLen);
  if (n > room) {
    h->keepOver = 1;
    n = room;
  }
  memcpy(h->keep + h->keepLen, bytes, n);
  h->keepLen += (int32_t)n;
}

void mimeHtmlBegin(MimeContext *ctx) { ctx->html.state = MimeHtmlState{}; }

size_t mimeHtmlWrite(MimeContext *ctx, char *text, const unsigned char *bytes, size_t n) {
  MimeHtmlState *h = &ctx->html.state;
  MimeHtmlOut w = {ctx, h, text};
  const unsigned char *p = bytes, *end = bytes + n;
  if (h->heldLead && p < end) {
    /* The text's 0xC2 held back from the span before: U+00A0 with 0xA0. */
    h->heldLead = 0;
    const int nbsp = *p == 0xA0;
    mimeHtmlFlow(&w, reinterpret_cast<const unsigned char *>("\xC2\xA0"), nbsp ? 2 : 1);
    p += nbsp;
  }
  while (p < end) {
    if (h->state == DATA) {
      size_t k = mimeHtmlSpanTo(bytes, p, (size_t)(end - p), '<', '&');
      if (p + k == end && k > 0 && p[k - 1] == 0xC2) {
        h->heldLead = 1;
        --k;
      }
      mimeHtmlFlow(&w, p, k);
      p += k + h->heldLead;
      if (p >= end) break;
      h->state = *p == '<' ? TAG_OPEN : REFERENCE;
      h->refReturn = DATA;
      h->refLen = 0;
      ++p;
      if (h->state == TAG_OPEN) p = mimeHtmlTagFast(&w, bytes, p, end);
      continue;
    }
    const size_t skipped = mimeHtmlSkipRun(h, bytes, p, (size_t)(end - p));
    p += skipped;
    if (skipped == 0 && mimeHtmlStep(&w, *p)) ++p;
  }
  return (size_t)(w.o - text);
}

size_t mimeHtmlEnd(MimeContext *ctx, char *text) {
  MimeHtmlState *h = &ctx->html.state;
  MimeHtmlOut w = {ctx, h, text};
  if (h->heldLead) mimeHtmlFlow(&w, reinterpret_cast<const unsigned char *>("\xC2"), 1);
  if (h->state == REFERENCE) {
    const int inAttribute = h->refReturn != DATA;
    mimeHtmlResolveReference(&w, -1, inAttribute);
  } else if (h->state == TAG_OPEN) {
    mimeHtmlText(&w, "<", 1);
  }
  mimeHtmlEndLink(&w);
  mimeHtmlFinishLines(&w);
  mimeHtmlBegin(ctx);
  ctx->html.shown = 0; /* the part's text has ended */
  return (size_t)(w.o - text);
}

void mimeHtmlReset(MimeContext *ctx) { ctx->html = MimeHtmlText{}; }
