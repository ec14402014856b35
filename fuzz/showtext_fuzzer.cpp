/*
 * The decoders of shown text, quoted-printable and base64, against their
 * byte-by-byte twins here: the same tokens for any span, split in two at
 * any point (what a chunk end carries over must not change the text), and
 * never more output than the bound of text shown as it stands.
 *
 * Input: 2 control bytes, then the span.
 *   0  bits 0-1 terminator: 0 and 1 LF, 2 CR LF, 3 CR; bit 2 base64
 *      (else quoted-printable); bit 3 lines also end at LF (a CR LF or LF
 *      terminator: input/lineend.h); bit 4 the byte in front is a CR
 *   1  where the span is split, as a share of its length (255: not split)
 * Each piece lies at the end of its own heap block, after the one byte in
 * front of it in the document, so a read past either is caught by the
 * sanitizer.
 */
#include <string.h>

#include <string>
#include <vector>

#include "fuzzhost.h"
#include "input/lineend.h"
#include "reader/context.h"
#include "testhost.h"
#include "tokens/text.h"

extern "C" const size_t mimeFuzzControlBytes = 2;

namespace {

/* The tokens written, as a list: each run's text, and "\n" for a break. */
struct Twin {
  std::vector<std::string> tokens;
  std::string run;
  void flush() {
    if (!run.empty()) tokens.push_back(run);
    run.clear();
  }
  void lineEnd() {
    flush();
    tokens.push_back("\n");
  }
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* The length of the line end at s[i], or 0: the terminator; where lines
 * also end at LF (ends), in an LF document a CR LF within the span, in a
 * CR LF document an LF whose byte in front (front for s[0]) is not a CR. */
size_t twinLineEnd(const std::string &s, size_t i, const std::string &eol, bool ends,
                   char front) {
  if (ends && eol == "\n" && s[i] == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 0;
  if (s[i] == eol[0]) return eol.size();
  if (ends && eol == "\r\n" && s[i] == '\n') return (i == 0 ? front : s[i - 1]) == '\r' ? 0 : 1;
  return 0;
}

/* Quoted-printable, one byte at a time.  Returns whether the span ended in
 * a soft line break. */
bool twinQp(Twin *t, const std::string &s, const std::string &eol, bool soft, bool ends,
            char front) {
  size_t i = 0, n = s.size();
  while (i < n) {
    char c = s[i];
    if (size_t len = twinLineEnd(s, i, eol, ends, front)) {
      t->lineEnd();
      i += len;
      soft = false;
    } else if (c == 0x1A) {
      t->flush();
      ++i;
      soft = false;
    } else if (c != '=') {
      t->run += c;
      ++i;
      soft = false;
    } else {
      int hi = i + 2 < n ? hexValue(s[i + 1]) : -1, lo = i + 2 < n ? hexValue(s[i + 2]) : -1;
      int v = hi * 16 + lo;
      if (hi >= 0 && lo >= 0 && v != 0 && v != '\r' && v != '\n' && v != 0x1A) {
        t->run += (char)v;
        i += 3;
        soft = false;
        continue;
      }
      /* Blanks: SP, TAB and CRs that begin no line end (a CR before an LF
       * taken as a blank leads to the same place). */
      size_t j = i + 1;
      while (j < n && s[j] != eol[0] && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r')) ++j;
      if (j < n && twinLineEnd(s, j, eol, ends, front) != 0) {
        i = j + twinLineEnd(s, j, eol, ends, front);
        soft = true;
      } else {
        t->run += '=';
        ++i;
        soft = false;
      }
    }
  }
  t->flush();
  return soft;
}

struct Base64State {
  uint32_t bits = 0;
  int count = 0;
  bool cr = false, open = false;
};

void twinByte(Twin *t, Base64State *st, unsigned char b) {
  if (b == 0 || b == 0x1A) return; /* dropped before the line rules */
  if (b == '\n' && st->cr) {
    st->cr = false;
    return;
  }
  st->cr = false;
  if (b == '\r' || b == '\n') {
    t->lineEnd();
    st->cr = b == '\r';
    st->open = false;
    return;
  }
  st->open = true;
  t->run += (char)b;
}

void twinBase64(Twin *t, const std::string &s, Base64State *st) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (char c : s) {
    size_t v = alphabet.find(c);
    if (c != '\0' && v != std::string::npos) {
      st->bits = st->bits << 6 | (uint32_t)v;
      if (++st->count < 4) continue;
      for (int k = 16; k >= 0; k -= 8) twinByte(t, st, (unsigned char)(st->bits >> k));
    } else if (c == '=') {
      if (st->count == 2) twinByte(t, st, (unsigned char)(st->bits >> 4));
      if (st->count == 3) {
        twinByte(t, st, (unsigned char)(st->bits >> 10));
        twinByte(t, st, (unsigned char)(st->bits >> 2));
      }
    } else {
      continue;
    }
    st->bits = 0;
    st->count = 0;
  }
  t->flush();
}

/* The library's tokens for one span, written into a block that is just
 * big enough for the bound of shown text: six bytes per source byte (a
 * one-byte run and a break), counting the up to three characters of a
 * base64 group that an earlier span carried over, and the five bytes of a
 * run opened last. */
void libraryTokens(MimeContext *ctx, bool base64, const std::string &span, char front,
                   Twin *out) {
  char *block = new char[span.size() + 1];
  block[0] = front; /* the byte in front of the span in the document */
  char *text = block + 1;
  memcpy(text, span.data(), span.size());
  std::vector<unsigned char> buffer(6 * (span.size() + 3) + 5);
  unsigned char *o = buffer.data();
  if (base64)
    mimeEmitBase64Text(ctx, &o, text, text + span.size());
  else
    mimeEmitQuotedPrintable(ctx, &o, text, text + span.size());
  FZ_CHECK((size_t)(o - buffer.data()) <= buffer.size(), "output past the bound");
  std::string error;
  std::string bytes(reinterpret_cast<char *>(buffer.data()), (size_t)(o - buffer.data()));
  std::vector<th::Token> tokens = th::parseTokens(bytes, &error);
  FZ_CHECK(error.empty(), "malformed tokens");
  for (const th::Token &t : tokens) {
    FZ_CHECK(t.code == MIME_TK_TEXT || t.code == MIME_TK_BREAK, "a token other than text or break");
    FZ_CHECK(t.code != MIME_TK_TEXT || !t.text.empty(), "an empty run");
    out->tokens.push_back(t.code == MIME_TK_BREAK ? "\n" : t.text);
  }
  delete[] block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t mode = c.next(), split = c.next();
  std::string span(reinterpret_cast<const char *>(c.rest()), c.restSize());
  static const char *const eols[] = {"\n", "\n", "\r\n", "\r"};
  std::string eol = eols[mode & 3];
  bool base64 = mode & 4;
  /* Spans lie in a chunk; a longer base64 span is decoded in pieces, each
   * ending its run. */
  if (base64 && span.size() > (size_t)MIME_CHUNK_SIZE) span.resize((size_t)MIME_CHUNK_SIZE);
  size_t at = split == 255 ? span.size() : span.size() * split / 255;
  /* A NUL ends chunk text; a span never holds one. */
  for (char &ch : span)
    if (ch == '\0') ch = ' ';

  MimeContext *ctx = fz::newChunkContext(nullptr, 0);
  ctx->input.eolLen = (int32_t)eol.size();
  memcpy(ctx->input.eol, eol.data(), eol.size());
  const bool ends = (mode & 8) && eol != "\r";
  ctx->input.lineEnds = !ends ? MIME_ENDS_TERMINATOR : eol == "\n" ? MIME_ENDS_LF : MIME_ENDS_CRLF;
  const char front = mode & 16 ? '\r' : 'x';
  const char middle = at > 0 ? span[at - 1] : front; /* in front of the second piece */
  Twin lib, twin;
  libraryTokens(ctx, base64, span.substr(0, at), front, &lib);
  libraryTokens(ctx, base64, span.substr(at), middle, &lib);
  if (base64) {
    Base64State st;
    twinBase64(&twin, span.substr(0, at), &st);
    twinBase64(&twin, span.substr(at), &st);
    FZ_CHECK(ctx->shown.decoder.lineOpen == (int32_t)st.open, "line state");
    FZ_CHECK(ctx->shown.decoder.groupCount == st.count, "group carried");
  } else {
    bool soft = twinQp(&twin, span.substr(0, at), eol, false, ends, front);
    soft = twinQp(&twin, span.substr(at), eol, soft, ends, middle);
    FZ_CHECK(ctx->shown.decoder.lineOpen == (int32_t)soft, "soft break state");
  }
  FZ_CHECK(lib.tokens == twin.tokens, "tokens differ from the byte-by-byte twin");
  fz::deleteContext(ctx);
  return 0;
}
