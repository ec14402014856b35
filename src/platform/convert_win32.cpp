/*
 * Charset conversion on Windows: MultiByteToWideChar from the charset's
 * code page, WideCharToMultiByte to UTF-8; UTF-16, which those calls do
 * not take, is read here.  A sequence the input's end cuts (a lead byte of
 * a double-byte code page, a UTF-8 or UTF-16 sequence begun) is left for
 * the next run.
 */
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "platform.h"

namespace {

struct MimeWinConverter {
  UINT codePage;
  UINT openedAs; /* as opened: UTF-16's byte order mark may change codePage */
  int started; /* UTF-16: its first bytes, a byte order mark, were read */
  /* ISO-2022-JP: the set the last escape sequence chose (0 ASCII, 1 JIS
   * X 0208, 2 half-width katakana), kept from run to run. */
  int jisSet;
};

int mimeWinIsIso2022(UINT codePage) { return codePage >= 50220 && codePage <= 50222; }

const size_t MIME_WIN_PIECE = 4112;

/* The bytes at the end of [in, in + n) that begin a sequence n cuts. */
size_t mimeWinCutTail(UINT codePage, const unsigned char *in, size_t n) {
  if (codePage == 1200 || codePage == 1201) {
    size_t odd = n % 2, even = n - odd;
    if (even >= 2) {
      unsigned unit = codePage == 1200 ? (unsigned)(in[even - 2] | in[even - 1] << 8)
                                       : (unsigned)(in[even - 2] << 8 | in[even - 1]);
      if ((unit & 0xFC00) == 0xD800) return odd + 2; /* a high surrogate */
    }
    return odd;
  }
  if (codePage == CP_UTF8) {
    size_t back = 0;
    while (back < 3 && back < n && (in[n - 1 - back] & 0xC0) == 0x80) ++back;
    if (back == n) return 0;
    unsigned char lead = in[n - 1 - back];
    size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return len > back + 1 ? back + 1 : 0;
  }
  if (mimeWinIsIso2022(codePage)) {
    /* An escape sequence begun (ESC and up to three bytes). */
    for (size_t back = 1; back <= 3 && back <= n; ++back)
      if (in[n - back] == 0x1B) return back;
    return 0;
  }
  CPINFO info;
  if (!GetCPInfo(codePage, &info) || info.MaxCharSize != 2) return 0;
  size_t i = 0;
  while (i < n) i += IsDBCSLeadByteEx(codePage, in[i]) ? 2 : 1;
  return i > n ? 1 : 0;
}

/* ISO-2022-JP rewritten as Shift_JIS, whose code page every Windows has:
 * the escape sequences choose the set, JIS X 0208 pairs are mapped
 * arithmetically.  Bytes that fit no set become "?". */
size_t mimeWinJisToShiftJis(MimeWinConverter *c, const unsigned char *in, size_t n,
                            unsigned char *out, size_t *used) {
  unsigned char *o = out;
  *used = n;
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = in[i];
    if (b == 0x1B && i + 2 < n) {
      unsigned char x = in[i + 1], y = in[i + 2];
      if (x == '(' && (y == 'B' || y == 'J')) c->jisSet = 0, i += 2;
      else if (x == '$' && (y == '@' || y == 'B')) c->jisSet = 1, i += 2;
      else if (x == '(' && y == 'I') c->jisSet = 2, i += 2;
      else if (x == '$' && y == '(' && i + 3 < n && in[i + 3] == 'D') c->jisSet = 1, i += 3;
      else *o++ = '?';
      continue;
    }
    if (b == '\r' || b == '\n' || b < 0x21 || b > 0x7E || c->jisSet == 0) {
      *o++ = b < 0x80 ? b : '?';
    } else if (c->jisSet == 2) {
      *o++ = (unsigned char)(b + 0x80);
    } else if (i + 1 == n) {
      *used = i; /* the first byte of a pair that the end cuts */
    } else if (i + 1 < n && in[i + 1] >= 0x21 && in[i + 1] <= 0x7E) {
      unsigned j1 = b, j2 = in[++i];
      *o++ = (unsigned char)(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0));
      *o++ = (unsigned char)(j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1F : 0x20) : 0x7E));
    } else {
      *o++ = '?';
    }
  }
  return (size_t)(o - out);
}

} // namespace

void *mimePlatformConverterOpen(const char *, uint32_t codePage) {
  if (codePage == 0) return nullptr;
  if (codePage != 1200 && codePage != 1201 && !mimeWinIsIso2022(codePage) &&
      !IsValidCodePage(codePage))
    return nullptr;
  MimeWinConverter *c = static_cast<MimeWinConverter *>(malloc(sizeof(MimeWinConverter)));
  if (c != nullptr) {
    c->codePage = c->openedAs = codePage;
    c->started = 0;
    c->jisSet = 0;
  }
  return c;
}

void mimePlatformConverterClose(void *converter) { free(converter); }

int mimePlatformConverterRun(void *converter, const unsigned char **in, size_t *inLeft,
                             unsigned char **out, size_t *outLeft) {
  MimeWinConverter *c = static_cast<MimeWinConverter *>(converter);
  size_t n = *inLeft < MIME_WIN_PIECE ? *inLeft : MIME_WIN_PIECE;
  if ((c->codePage == 1200 || c->codePage == 1201) && !c->started && n >= 2) {
    /* The byte order mark says which order the part is in. */
    if ((*in)[0] == 0xFF && (*in)[1] == 0xFE) c->codePage = 1200;
    if ((*in)[0] == 0xFE && (*in)[1] == 0xFF) c->codePage = 1201;
  }
  const UINT codePage = c->codePage;
  size_t cut = mimeWinCutTail(codePage, *in, n);
  size_t whole = n - cut;
  WCHAR wide[MIME_WIN_PIECE];
  int wideLen = 0;
  if (codePage == 1200 || codePage == 1201) {
    for (size_t i = 0; i + 2 <= whole; i += 2)
      wide[wideLen++] = codePage == 1200 ? (WCHAR)((*in)[i] | (*in)[i + 1] << 8)
                                         : (WCHAR)((*in)[i] << 8 | (*in)[i + 1]);
    if (!c->started && wideLen > 0 && wide[0] == 0xFEFF) { /* the mark is no text */
      memmove(wide, wide + 1, (size_t)(wideLen - 1) * sizeof(WCHAR));
      --wideLen;
    }
    if (whole > 0) c->started = 1;
  } else if (whole > 0 && mimeWinIsIso2022(codePage)) {
    unsigned char sjis[MIME_WIN_PIECE];
    size_t used;
    size_t m = mimeWinJisToShiftJis(c, *in, whole, sjis, &used);
    cut += whole - used;
    whole = used;
    if (m > 0)
      wideLen = MultiByteToWideChar(932, 0, reinterpret_cast<const char *>(sjis), (int)m, wide,
                                    (int)MIME_WIN_PIECE);
  } else if (whole > 0) {
    wideLen = MultiByteToWideChar(codePage, 0, reinterpret_cast<const char *>(*in),
                                  (int)whole, wide, (int)MIME_WIN_PIECE);
  }
  int written = 0;
  if (wideLen > 0) {
    written = WideCharToMultiByte(CP_UTF8, 0, wide, wideLen, reinterpret_cast<char *>(*out),
                                  (int)*outLeft, nullptr, nullptr);
    if (written <= 0) return MIME_CONVERT_FULL;
  }
  *in += whole;
  *inLeft -= whole;
  *out += written;
  *outLeft -= (size_t)written;
  if (*inLeft == 0) return MIME_CONVERT_DONE;
  return cut > 0 && *inLeft == cut ? MIME_CONVERT_CUT : MIME_CONVERT_INVALID;
}

void mimePlatformConverterFlush(void *converter, unsigned char **, size_t *) {
  /* These converters hold no character back: only the state goes. */
  MimeWinConverter *c = static_cast<MimeWinConverter *>(converter);
  c->codePage = c->openedAs;
  c->started = 0;
  c->jisSet = 0;
}
