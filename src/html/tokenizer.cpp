/*
 * The tokenizer of html text: the HTML Standard's tokenization states
 * where they matter for the text -- data, tags and their attributes,
 * comments, declarations, raw text and character references -- one byte
 * at a time, so that a span may end anywhere: every state lives in the
 * context's html record.  Text, and the tags and references a span holds
 * whole, go by the express loop (express.cpp); the states take the rest.
 */
#include <string.h>

#include "parts.h"

namespace {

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
MimeHtmlTokenState mimeHtmlEmitTag(MimeHtmlOut *w) {
  MimeHtmlState *h = w->h;
  const int raw = mimeHtmlTag(w);
  if (raw == 0) return MIME_HTML_DATA;
  h->rawElement = raw;
  return MIME_HTML_RAW;
}

void mimeHtmlValueByte(MimeHtmlState *h, unsigned char c) {
  if (!h->keepAttr) return;
  char byte = c == 0 ? ' ' : (char)c;
  mimeHtmlKeepBytes(h, &byte, 1);
}

/* One byte in a state other than data.  Returns 1 when the byte is
 * taken, 0 when it is to be read again in the new state. */
int mimeHtmlStep(MimeHtmlOut *w, unsigned char c) {
  MimeHtmlState *h = w->h;
  switch ((MimeHtmlTokenState)h->state) {
  case MIME_HTML_DATA: break; /* taken by the caller */
  case MIME_HTML_TAG_OPEN:
    if (c == '!') {
      h->declMatched = 0;
      h->state = MIME_HTML_DECLARATION;
    } else if (c == '/') {
      h->state = MIME_HTML_END_TAG_OPEN;
    } else if (mimeHtmlIsAlpha(c)) {
      mimeHtmlBeginTag(h, 0);
      h->state = MIME_HTML_TAG_NAME;
      return 0;
    } else if (c == '?') {
      h->state = MIME_HTML_BOGUS_COMMENT;
    } else {
      h->state = MIME_HTML_DATA; /* a "<" of the text */
      mimeHtmlText(w, "<", 1);
      return 0;
    }
    return 1;
  case MIME_HTML_END_TAG_OPEN:
    if (mimeHtmlIsAlpha(c)) {
      mimeHtmlBeginTag(h, 1);
      h->state = MIME_HTML_TAG_NAME;
      return 0;
    }
    h->state = c == '>' ? MIME_HTML_DATA : MIME_HTML_BOGUS_COMMENT;
    return 1;
  case MIME_HTML_TAG_NAME:
    if (mimeHtmlIsBlankByte(c)) {
      h->state = MIME_HTML_BEFORE_ATTR_NAME;
    } else if (c == '/') {
      h->state = MIME_HTML_SELF_CLOSING;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      mimeHtmlNameAdd(h->tagName, &h->tagNameLen, c);
    }
    return 1;
  case MIME_HTML_BEFORE_ATTR_NAME:
    if (mimeHtmlIsBlankByte(c)) return 1;
    if (c == '/' || c == '>') {
      h->state = MIME_HTML_AFTER_ATTR_NAME;
      return 0;
    }
    mimeHtmlBeginAttribute(h);
    h->state = MIME_HTML_ATTR_NAME;
    if (c == '=') { /* a name that begins with "=" */
      mimeHtmlNameAdd(h->attrName, &h->attrNameLen, c);
      return 1;
    }
    return 0;
  case MIME_HTML_ATTR_NAME:
    if (mimeHtmlIsBlankByte(c) || c == '/' || c == '>') {
      mimeHtmlAttributeNamed(h);
      h->state = MIME_HTML_AFTER_ATTR_NAME;
      return 0;
    }
    if (c == '=') {
      mimeHtmlAttributeNamed(h);
      h->state = MIME_HTML_BEFORE_ATTR_VALUE;
      return 1;
    }
    mimeHtmlNameAdd(h->attrName, &h->attrNameLen, c);
    return 1;
  case MIME_HTML_AFTER_ATTR_NAME:
    if (mimeHtmlIsBlankByte(c)) return 1;
    if (c == '/') {
      h->state = MIME_HTML_SELF_CLOSING;
    } else if (c == '=') {
      h->state = MIME_HTML_BEFORE_ATTR_VALUE;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      mimeHtmlBeginAttribute(h);
      h->state = MIME_HTML_ATTR_NAME;
      return 0;
    }
    return 1;
  case MIME_HTML_BEFORE_ATTR_VALUE:
    if (mimeHtmlIsBlankByte(c)) return 1;
    if (c == '"') {
      h->state = MIME_HTML_ATTR_VALUE_DOUBLE;
    } else if (c == '\'') {
      h->state = MIME_HTML_ATTR_VALUE_SINGLE;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      h->state = MIME_HTML_ATTR_VALUE_BARE;
      return 0;
    }
    return 1;
  case MIME_HTML_ATTR_VALUE_DOUBLE:
  case MIME_HTML_ATTR_VALUE_SINGLE:
    if (c == (h->state == MIME_HTML_ATTR_VALUE_DOUBLE ? '"' : '\'')) {
      h->state = MIME_HTML_AFTER_ATTR_VALUE;
    } else if (c == '&') {
      h->refReturn = h->state;
      h->refLen = 0;
      h->state = MIME_HTML_REFERENCE;
    } else {
      mimeHtmlValueByte(h, c);
    }
    return 1;
  case MIME_HTML_ATTR_VALUE_BARE:
    if (mimeHtmlIsBlankByte(c)) {
      h->state = MIME_HTML_BEFORE_ATTR_NAME;
    } else if (c == '&') {
      h->refReturn = h->state;
      h->refLen = 0;
      h->state = MIME_HTML_REFERENCE;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      mimeHtmlValueByte(h, c);
    }
    return 1;
  case MIME_HTML_AFTER_ATTR_VALUE:
    if (mimeHtmlIsBlankByte(c)) {
      h->state = MIME_HTML_BEFORE_ATTR_NAME;
    } else if (c == '/') {
      h->state = MIME_HTML_SELF_CLOSING;
    } else if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
    } else {
      h->state = MIME_HTML_BEFORE_ATTR_NAME;
      return 0;
    }
    return 1;
  case MIME_HTML_SELF_CLOSING:
    if (c == '>') {
      h->state = mimeHtmlEmitTag(w);
      return 1;
    }
    h->state = MIME_HTML_BEFORE_ATTR_NAME;
    return 0;
  case MIME_HTML_DECLARATION:
    if (c == '-') {
      if (++h->declMatched == 2) h->state = MIME_HTML_COMMENT_START;
      return 1;
    }
    /* "<!DOCTYPE", "<![CDATA[", "<![if ...]>" and the like: up to ">". */
    h->state = MIME_HTML_BOGUS_COMMENT;
    return 0;
  case MIME_HTML_BOGUS_COMMENT:
    if (c == '>') h->state = MIME_HTML_DATA;
    return 1;
  case MIME_HTML_COMMENT_START:
    h->state = c == '-' ? MIME_HTML_COMMENT_START_DASH : c == '>' ? MIME_HTML_DATA : MIME_HTML_COMMENT;
    return c == '-' || c == '>';
  case MIME_HTML_COMMENT_START_DASH:
    h->state = c == '-' ? MIME_HTML_COMMENT_END : c == '>' ? MIME_HTML_DATA : MIME_HTML_COMMENT;
    return 1;
  case MIME_HTML_COMMENT:
    if (c == '-') h->state = MIME_HTML_COMMENT_END_DASH;
    return 1;
  case MIME_HTML_COMMENT_END_DASH:
    h->state = c == '-' ? MIME_HTML_COMMENT_END : MIME_HTML_COMMENT;
    return 1;
  case MIME_HTML_COMMENT_END:
    if (c == '>') {
      h->state = MIME_HTML_DATA;
    } else if (c == '!') {
      h->state = MIME_HTML_COMMENT_END_BANG;
    } else if (c != '-') {
      h->state = MIME_HTML_COMMENT;
    }
    return 1;
  case MIME_HTML_COMMENT_END_BANG:
    h->state = c == '-' ? MIME_HTML_COMMENT_END_DASH : c == '>' ? MIME_HTML_DATA : MIME_HTML_COMMENT;
    return 1;
  case MIME_HTML_RAW:
    if (c == '<') h->state = MIME_HTML_RAW_LESS;
    return 1;
  case MIME_HTML_RAW_LESS:
    if (c == '/') {
      h->rawMatched = 0;
      h->state = MIME_HTML_RAW_END;
      return 1;
    }
    h->state = MIME_HTML_RAW;
    return 0;
  case MIME_HTML_RAW_END: {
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
      h->state = MIME_HTML_TAG_NAME;
      return 0;
    }
    h->state = MIME_HTML_RAW;
    return 0;
  }
  case MIME_HTML_REFERENCE: {
    if (mimeHtmlReferenceTakes(h, c)) {
      h->ref[h->refLen++] = (char)c;
      return 1;
    }
    const int inAttribute = h->refReturn != MIME_HTML_DATA;
    h->state = h->refReturn;
    return mimeHtmlResolveReference(w, c, inAttribute);
  }
  }
  return 1;
}

/* The bytes from p on up to the next a or b. */
size_t mimeHtmlSpanTo(const unsigned char *from, const unsigned char *p, size_t n,
                      unsigned char a, unsigned char b) {
  return (size_t)(mimeHtmlFindAny(from, p, p + n, a, b, b) - p);
}

/* Appends n bytes of an attribute's value to the kept value, a NUL kept
 * as a blank. */
void mimeHtmlKeepValue(MimeHtmlState *h, const unsigned char *bytes, size_t n) {
  char *kept = h->keep + h->keepLen;
  mimeHtmlKeepBytes(h, reinterpret_cast<const char *>(bytes), n);
  const char *end = h->keep + h->keepLen;
  while ((kept = static_cast<char *>(memchr(kept, '\0', (size_t)(end - kept)))) != nullptr)
    *kept++ = ' ';
}

/* States whose bytes, up to the next of two, change nothing but where
 * the state goes next: their runs are passed (or, for a kept attribute
 * value, kept) at once.  Returns the bytes taken. */
size_t mimeHtmlSkipRun(MimeHtmlState *h, const unsigned char *from, const unsigned char *p,
                       size_t n) {
  size_t k = 0;
  switch ((MimeHtmlTokenState)h->state) {
  case MIME_HTML_ATTR_VALUE_DOUBLE:
  case MIME_HTML_ATTR_VALUE_SINGLE: {
    k = mimeHtmlSpanTo(from, p, n, h->state == MIME_HTML_ATTR_VALUE_DOUBLE ? '"' : '\'', '&');
    if (h->keepAttr && k > 0) mimeHtmlKeepValue(h, p, k);
    break;
  }
  case MIME_HTML_TAG_NAME: k = mimeHtmlNameRun(h->tagName, &h->tagNameLen, p, n); break;
  case MIME_HTML_ATTR_NAME: k = mimeHtmlNameRun(h->attrName, &h->attrNameLen, p, n); break;
  case MIME_HTML_COMMENT: k = mimeHtmlSpanTo(from, p, n, '-', '-'); break;
  case MIME_HTML_RAW: k = mimeHtmlSpanTo(from, p, n, '<', '<'); break;
  case MIME_HTML_BOGUS_COMMENT: k = mimeHtmlSpanTo(from, p, n, '>', '>'); break;
  default: break;
  }
  return k;
}

/* A tag's "<" was just read: a start or end tag's name and, when the
 * name ends the tag, the tag itself are taken here at once, as the
 * states of a tag's opening and its name would take them one byte a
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
  h->state = MIME_HTML_TAG_NAME;
  p += mimeHtmlNameRun(h->tagName, &h->tagNameLen, p, (size_t)(end - p));
  /* Then its attributes, while they are names with quoted values and
   * blanks between them; anything else is left to the states. */
  while (p < end) {
    const unsigned char c = *p;
    switch ((MimeHtmlTokenState)h->state) {
    case MIME_HTML_TAG_NAME:
    case MIME_HTML_AFTER_ATTR_VALUE:
      if (c == '>') {
        h->state = mimeHtmlEmitTag(w);
        return p + 1;
      }
      if (!mimeHtmlIsBlankByte(c)) return p;
      h->state = MIME_HTML_BEFORE_ATTR_NAME;
      ++p;
      break;
    case MIME_HTML_BEFORE_ATTR_NAME:
      if (mimeHtmlIsBlankByte(c)) {
        ++p;
      } else if (c == '=' || !mimeHtmlIsNameByte(c)) {
        return p;
      } else {
        mimeHtmlBeginAttribute(h);
        h->state = MIME_HTML_ATTR_NAME;
        p += mimeHtmlNameRun(h->attrName, &h->attrNameLen, p, (size_t)(end - p));
      }
      break;
    case MIME_HTML_ATTR_NAME:
      if (c != '=') return p;
      mimeHtmlAttributeNamed(h);
      h->state = MIME_HTML_BEFORE_ATTR_VALUE;
      ++p;
      break;
    case MIME_HTML_BEFORE_ATTR_VALUE:
      if (mimeHtmlIsBlankByte(c)) {
        ++p;
      } else if (c == '"' || c == '\'') {
        h->state = c == '"' ? MIME_HTML_ATTR_VALUE_DOUBLE : MIME_HTML_ATTR_VALUE_SINGLE;
        ++p;
      } else {
        return p;
      }
      break;
    case MIME_HTML_ATTR_VALUE_DOUBLE:
    case MIME_HTML_ATTR_VALUE_SINGLE:
      p += mimeHtmlSkipRun(h, from, p, (size_t)(end - p));
      if (p == end || *p == '&') return p;
      h->state = MIME_HTML_AFTER_ATTR_VALUE; /* its closing quote */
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

void mimeHtmlWrite(MimeContext *ctx, MimeHtmlSink *sink, const unsigned char *bytes, size_t n) {
  MimeHtmlState *h = &ctx->html.state;
  MimeHtmlOut w = {ctx, h, sink->o, sink};
  const unsigned char *p = bytes, *end = bytes + n;
  if (h->heldLead && p < end) {
    /* The text's 0xC2 held back from the span before: U+00A0 with 0xA0. */
    h->heldLead = 0;
    const int nbsp = *p == 0xA0;
    mimeHtmlFlow(&w, reinterpret_cast<const unsigned char *>("\xC2\xA0"), nbsp ? 2 : 1);
    p += nbsp;
  }
  while (p < end) {
    if (h->state == MIME_HTML_DATA) {
      p = mimeHtmlExpress(&w, bytes, p, end);
      /* A tag the express loop left: its name and plain attributes here. */
      if (h->state == MIME_HTML_TAG_OPEN) p = mimeHtmlTagFast(&w, bytes, p, end);
      continue;
    }
    const size_t skipped = mimeHtmlSkipRun(h, bytes, p, (size_t)(end - p));
    p += skipped;
    if (skipped == 0 && mimeHtmlStep(&w, *p)) ++p;
  }
  sink->o = w.o;
}

void mimeHtmlEnd(MimeContext *ctx, MimeHtmlSink *sink) {
  MimeHtmlState *h = &ctx->html.state;
  MimeHtmlOut w = {ctx, h, sink->o, sink};
  if (h->heldLead) mimeHtmlFlow(&w, reinterpret_cast<const unsigned char *>("\xC2"), 1);
  if (h->state == MIME_HTML_REFERENCE) {
    const int inAttribute = h->refReturn != MIME_HTML_DATA;
    mimeHtmlResolveReference(&w, -1, inAttribute);
  } else if (h->state == MIME_HTML_TAG_OPEN) {
    mimeHtmlText(&w, "<", 1);
  }
  mimeHtmlEndLink(&w);
  mimeHtmlFinishLines(&w);
  mimeHtmlBegin(ctx);
  ctx->html.shown = 0; /* the part's text has ended */
  sink->o = w.o;
}

void mimeHtmlReset(MimeContext *ctx) { ctx->html = MimeHtmlText{}; }
