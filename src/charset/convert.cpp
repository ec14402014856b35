/*
 * The conversion of shown text: the part's converter opened at its first
 * text, a sequence cut by a span's end carried to the next span, invalid
 * bytes replaced, and text in no known charset read run by run as UTF-8
 * when it is valid UTF-8, as windows-1252 otherwise.  UTF-8 is the common
 * step: an ANSI host's text is made from it at the end.
 */
#include <string.h>

#include "../platform/platform.h"
#include "../scan/stops.h"
#include "charset.h"

namespace {

const unsigned char kReplacement[3] = {0xEF, 0xBF, 0xBD}; /* U+FFFD */

/* windows-1252's bytes 0x80 to 0x9F (0: undefined). */
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

unsigned char *mimePutUtf8(unsigned char *o, uint32_t c) {
  if (c < 0x80) {
    *o++ = (unsigned char)c;
  } else if (c < 0x800) {
    *o++ = (unsigned char)(0xC0 | c >> 6);
    *o++ = (unsigned char)(0x80 | (c & 0x3F));
  } else {
    *o++ = (unsigned char)(0xE0 | c >> 12);
    *o++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    *o++ = (unsigned char)(0x80 | (c & 0x3F));
  }
  return o;
}

/* The bytes that end a run: a line end's bytes and the stop byte. */
int mimeEndsRun(unsigned char c) { return c == '\r' || c == '\n' || c == MIME_STOP_BYTE; }

/* Text in no known charset, [in, in + n): each run (up to a line end or
 * stop byte) stays when it is valid UTF-8 and is read as windows-1252
 * otherwise.  A last run that is valid up to a sequence the end cuts is
 * written up to it, and the cut bytes go to *carry (when carry is not
 * null). */
unsigned char *mimeFallbackRuns(const unsigned char *in, size_t n, unsigned char *o,
                                unsigned char *carry, int32_t *carryLen) {
  size_t at = 0;
  while (at < n) {
    size_t end = at;
    while (end < n && !mimeEndsRun(in[end])) ++end;
    int cut = 0;
    size_t valid = mimeUtf8ValidPrefix(in + at, end - at, &cut);
    if (valid == end - at) {
      memcpy(o, in + at, valid);
      o += valid;
    } else if (cut && end == n && carry != nullptr) {
      memcpy(o, in + at, valid);
      o += valid;
      *carryLen = (int32_t)(end - at - valid);
      memcpy(carry, in + at + valid, (size_t)*carryLen);
    } else {
      o += mimeWindows1252ToUtf8(in + at, end - at, o);
    }
    at = end;
    if (at < n) *o++ = in[at++]; /* the run's end, unchanged */
  }
  return o;
}

/* The platform converter over [in, in + n); a sequence the end cuts goes to
 * the carry, an invalid byte becomes U+FFFD. */
unsigned char *mimeConverterRuns(MimeCharsetState *cs, const unsigned char *in, size_t n,
                                 unsigned char *o, size_t room) {
  const unsigned char *p = in;
  size_t left = n;
  while (left > 0) {
    int r = mimePlatformConverterRun(cs->converter, &p, &left, &o, &room);
    if (r == MIME_CONVERT_DONE || r == MIME_CONVERT_FULL) break;
    if (r == MIME_CONVERT_CUT && left <= MIME_CHARSET_CARRY) {
      memcpy(cs->carry, p, left);
      cs->carryLen = (int32_t)left;
      break;
    }
    /* Invalid, or a cut sequence too long to carry: one byte replaced. */
    if (room < sizeof kReplacement) break;
    memcpy(o, kReplacement, sizeof kReplacement);
    o += sizeof kReplacement;
    room -= sizeof kReplacement;
    ++p;
    --left;
  }
  return o;
}

/* UTF-8 text: valid sequences stay, each invalid byte becomes U+FFFD, and
 * a sequence the end cuts is carried.  Checked here rather than by the
 * platform, whose converters may pass forms that are not UTF-8. */
unsigned char *mimeUtf8Runs(MimeCharsetState *cs, const unsigned char *in, size_t n,
                            unsigned char *o) {
  size_t at = 0;
  while (at < n) {
    int cut = 0;
    size_t valid = mimeUtf8ValidPrefix(in + at, n - at, &cut);
    memcpy(o, in + at, valid);
    o += valid;
    at += valid;
    if (at == n) break;
    if (cut) {
      cs->carryLen = (int32_t)(n - at);
      memcpy(cs->carry, in + at, n - at);
      break;
    }
    memcpy(o, kReplacement, sizeof kReplacement);
    o += sizeof kReplacement;
    ++at;
  }
  return o;
}

/* Reads the platform's converter byte by byte into the single-byte
 * table.  Returns 0 (the converter to be opened anew) when some byte
 * begins a longer sequence, gives no character or more than one that fits
 * four bytes: the charset is not a single-byte one. */
int mimeMakeSingleByteTable(MimeCharsetState *cs) {
  cs->asciiSame = 1;
  cs->runsKept = 1;
  for (int b = 0; b < 256; ++b) {
    const unsigned char byte = (unsigned char)b;
    const unsigned char *in = &byte;
    size_t inLeft = 1, outLeft = 3;
    unsigned char *entry = cs->singleTable[b], *o = entry;
    int r = mimePlatformConverterRun(cs->converter, &in, &inLeft, &o, &outLeft);
    size_t len = (size_t)(o - entry);
    if (r == MIME_CONVERT_INVALID && len == 0) {
      memcpy(entry, kReplacement, sizeof kReplacement);
      len = sizeof kReplacement;
    } else if (r != MIME_CONVERT_DONE || len == 0 || len > 3) {
      return 0; /* three bytes at most: the output bound counts on it */
    }
    int cut = 0;
    if (mimeUtf8ValidPrefix(entry, len, &cut) != len) return 0;
    entry[3] = (unsigned char)len;
    if (b < 0x80 && (len != 1 || entry[0] != byte)) cs->asciiSame = 0;
    if (b >= 0x80 && entry[0] < 0x80) cs->runsKept = 0;
    if (b >= 0x80) {
      cs->wideTwo[b - 0x80] = len == 2 ? 0xFF : 0;
      cs->wideLead[b - 0x80] = entry[0];
      cs->wideTrail[b - 0x80] = entry[1];
    }
  }
  cs->runsKept &= cs->asciiSame;
  return 1;
}


void mimeCharsetOpen(MimeContext *ctx) {
  MimeCharsetState *cs = &ctx->shown.charset;
  mimeCharsetClose(ctx);
  cs->stale = 0;
  cs->carryLen = 0;
  char scratch[MIME_CHARSET_NAME_MAX + 1];
  MimeCharsetName name = mimeCharsetLookup(ctx->part.partCharset, scratch, sizeof scratch);
  if (name.name != nullptr && strcmp(name.name, "UTF-8") == 0) {
    cs->fallback = MIME_FALLBACK_UTF8;
    return;
  }
  if (name.name != nullptr) cs->converter = mimePlatformConverterOpen(name.name, name.codePage);
  cs->fallback = cs->converter == nullptr ? MIME_FALLBACK_GUESS : MIME_FALLBACK_NONE;
  cs->singleByte = 0;
  if (cs->converter == nullptr) return;
  cs->singleByte = mimeMakeSingleByteTable(cs);
  /* Either way the probe's state goes: the table needs no converter, and
   * any other charset starts afresh. */
  mimePlatformConverterClose(cs->converter);
  cs->converter = cs->singleByte ? nullptr : mimePlatformConverterOpen(name.name, name.codePage);
  cs->fallback = !cs->singleByte && cs->converter == nullptr ? MIME_FALLBACK_GUESS
                                                              : MIME_FALLBACK_NONE;
}

/* UTF-8 at o, made an ANSI host's text in place. */
size_t mimeForHost(MimeContext *ctx, unsigned char *o, size_t n) {
  if (ctx->binding.hostCharset != MIME_HOST_ACP || n == 0) return n;
  return mimePlatformUtf8ToAnsi(o, n);
}

} // namespace

unsigned char *mimeSingleByteRuns(const MimeCharsetState *cs, const unsigned char *in,
                                  size_t n, unsigned char *o) {
  if (!cs->asciiSame || !mimeSingleByteWideAvailable())
    return mimeSingleByteRunsPortable(cs, in, n, o);
  size_t i = 0;
  while (i < n) {
    i += mimeSingleByteWide(cs, in + i, n - i, &o);
    /* What the wide loop left: the next word by the table, or the tail. */
    size_t take = n - i > 64 ? 64 : n - i;
    o = mimeSingleByteRunsPortable(cs, in + i, take, o);
    i += take;
  }
  return o;
}

/* Text in a single-byte charset, by its table. */
unsigned char *mimeSingleByteRunsPortable(const MimeCharsetState *cs, const unsigned char *in,
                                          size_t n, unsigned char *o) {
  size_t i = 0;
  while (i < n) {
    if (cs->asciiSame) {
      /* ASCII eight bytes at a time. */
      while (i + 8 <= n) {
        uint64_t word;
        memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080ull) break;
        memcpy(o, &word, 8);
        o += 8;
        i += 8;
      }
      if (i >= n) break;
    }
    /* Four bytes stored for each, the count among them: the next
     * character's bytes overwrite what is past this one's, and the room
     * has slack past 3 n. */
    for (; i + 4 <= n && !(cs->asciiSame && in[i] < 0x80); i += 4) {
      const unsigned char *e0 = cs->singleTable[in[i]], *e1 = cs->singleTable[in[i + 1]];
      const unsigned char *e2 = cs->singleTable[in[i + 2]], *e3 = cs->singleTable[in[i + 3]];
      memcpy(o, e0, 4);
      o += e0[3];
      memcpy(o, e1, 4);
      o += e1[3];
      memcpy(o, e2, 4);
      o += e2[3];
      memcpy(o, e3, 4);
      o += e3[3];
    }
    if (i < n && (i + 4 > n || (cs->asciiSame && in[i] < 0x80))) {
      const unsigned char *e = cs->singleTable[in[i++]];
      memcpy(o, e, 4);
      o += e[3];
    }
  }
  return o;
}

size_t mimeUtf8ValidPrefix(const unsigned char *in, size_t n, int *cut) {
  size_t i = 0;
  *cut = 0;
  while (i < n) {
    /* ASCII sixteen bytes at a time. */
    while (i + 16 <= n) {
      uint64_t a, b;
      memcpy(&a, in + i, 8);
      memcpy(&b, in + i + 8, 8);
      if ((a | b) & 0x8080808080808080ull) break;
      i += 16;
    }
    if (i >= n) break;
    unsigned char c = in[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; /* the second byte's range */
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F; /* no surrogates */
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned char b = in[i + k];
      if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return i;
    }
    if (k < len) { /* the end cuts it */
      *cut = 1;
      return i;
    }
    i += len;
  }
  return i;
}

size_t mimeWindows1252ToUtf8(const unsigned char *in, size_t n, unsigned char *out) {
  unsigned char *o = out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = in[i];
    uint32_t u = c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
    if (u == 0) {
      memcpy(o, kReplacement, sizeof kReplacement);
      o += sizeof kReplacement;
    } else {
      o = mimePutUtf8(o, u);
    }
  }
  return (size_t)(o - out);
}

size_t mimeUtf8OrWindows1252(const unsigned char *in, size_t n, unsigned char *out) {
  return (size_t)(mimeFallbackRuns(in, n, out, nullptr, nullptr) - out);
}

size_t mimeCharsetRun(MimeCharsetState *cs, const unsigned char *in, size_t n,
                      unsigned char *out) {
  unsigned char *o = out;
  /* A carried sequence is joined with the text after it, a piece at a
   * time, so that the converter sees it whole. */
  const size_t PIECE = 4096;
  unsigned char joined[(size_t)MIME_CHARSET_CARRY + 4096];
  size_t at = 0;
  do {
    size_t take = n - at < PIECE ? n - at : PIECE;
    size_t len = (size_t)cs->carryLen;
    const unsigned char *text = in + at; /* nothing carried: read in place */
    if (len > 0) {
      memcpy(joined, cs->carry, len);
      memcpy(joined + len, in + at, take);
      text = joined;
    }
    len += take;
    at += take;
    cs->carryLen = 0;
    if (cs->singleByte) {
      o = mimeSingleByteRuns(cs, text, len, o);
    } else if (cs->fallback == MIME_FALLBACK_UTF8) {
      o = mimeUtf8Runs(cs, text, len, o);
    } else if (cs->fallback == MIME_FALLBACK_GUESS) {
      o = mimeFallbackRuns(text, len, o, cs->carry, &cs->carryLen);
    } else {
      o = mimeConverterRuns(cs, text, len, o, MIME_CONVERTED_ROOM(n) - (size_t)(o - out));
    }
  } while (at < n);
  return (size_t)(o - out);
}

size_t mimeCharsetFinish(MimeCharsetState *cs, unsigned char *out) {
  size_t n = (size_t)cs->carryLen;
  cs->carryLen = 0;
  if (n == 0) return 0;
  if (cs->fallback == MIME_FALLBACK_GUESS) return mimeWindows1252ToUtf8(cs->carry, n, out);
  memcpy(out, kReplacement, sizeof kReplacement); /* a sequence left unfinished */
  return sizeof kReplacement;
}

size_t mimeCharsetConvert(MimeContext *ctx, const unsigned char *in, size_t n,
                          unsigned char *out) {
  if (ctx->shown.charset.stale) mimeCharsetOpen(ctx);
  return mimeForHost(ctx, out, mimeCharsetRun(&ctx->shown.charset, in, n, out));
}

int mimeCharsetKeepsSpan(MimeContext *ctx, const unsigned char *in, size_t n) {
  MimeCharsetState *cs = &ctx->shown.charset;
  if (cs->stale) mimeCharsetOpen(ctx);
  if (ctx->binding.hostCharset != MIME_HOST_UTF8 || cs->carryLen != 0 ||
      cs->fallback == MIME_FALLBACK_NONE)
    return 0;
  return mimeUtf8Whole(in, n);
}

int mimeCharsetListsRuns(MimeContext *ctx) {
  MimeCharsetState *cs = &ctx->shown.charset;
  if (cs->stale) mimeCharsetOpen(ctx);
  return ctx->binding.hostCharset == MIME_HOST_UTF8 && cs->singleByte && cs->runsKept;
}

/* The portable loop for one word, listing as it goes. */
static unsigned char *mimeSingleByteWordListing(const MimeCharsetState *cs,
                                                const unsigned char *in, size_t n,
                                                unsigned char *o, const unsigned char *base,
                                                MimeListing *listing) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    if (c == listing->a || c == listing->b) *listing->at++ = (uint16_t)(o - base);
    const unsigned char *e = cs->singleTable[c];
    memcpy(o, e, 4); /* the room has slack past 3 n */
    o += e[3];
  }
  return o;
}

size_t mimeCharsetConvertListing(MimeContext *ctx, const unsigned char *in, size_t n,
                                 unsigned char *out, MimeListing *listing) {
  const MimeCharsetState *cs = &ctx->shown.charset;
  unsigned char *o = out;
  size_t i = 0;
  while (i < n) {
    if (mimeSingleByteWideAvailable()) i += mimeSingleByteWideListing(cs, in + i, n - i, &o, out, listing);
    /* What the wide loop left: the next word by the table, or the tail. */
    const size_t take = n - i > 64 ? 64 : n - i;
    o = mimeSingleByteWordListing(cs, in + i, take, o, out, listing);
    i += take;
  }
  return (size_t)(o - out);
}

int mimeCharsetConvertsEverySpan(MimeContext *ctx) {
  if (ctx->binding.hostCharset == MIME_HOST_BYTES) return 0;
  MimeCharsetState *cs = &ctx->shown.charset;
  if (cs->stale) mimeCharsetOpen(ctx);
  return ctx->binding.hostCharset != MIME_HOST_UTF8 || cs->fallback == MIME_FALLBACK_NONE;
}

size_t mimeCharsetFlush(MimeContext *ctx, unsigned char *out) {
  return mimeForHost(ctx, out, mimeCharsetFinish(&ctx->shown.charset, out));
}

void mimeCharsetClose(MimeContext *ctx) {
  MimeCharsetState *cs = &ctx->shown.charset;
  if (cs->converter != nullptr) mimePlatformConverterClose(cs->converter);
  cs->converter = nullptr;
  cs->stale = 1;
  cs->carryLen = 0;
}

void mimeCharsetPartStarts(MimeContext *ctx) {
  ctx->shown.charset.stale = 1;
  ctx->shown.charset.carryLen = 0;
}
