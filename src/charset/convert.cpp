/*
 * The conversion of shown text: the part's converter opened at its first
 * text, a sequence cut by a span's end carried to the next span, invalid
 * bytes replaced, and text in no known charset read run by run as UTF-8
 * when it is valid UTF-8, as windows-1252 otherwise.  UTF-8 is the common
 * step: an ANSI host's text is made from it at the end.
 */
#include <string.h>

#include "../platform/platform.h"
#include "charset.h"

namespace {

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
      memcpy(entry, kMimeReplacement, sizeof kMimeReplacement);
      len = sizeof kMimeReplacement;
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


/* Gives the part's converter back to the cache. */
void mimeCharsetRelease(MimeCharsetState *cs) {
  if (cs->converter != nullptr) mimeCharsetConverters(cs).release(&cs->cache, cs->converter);
  cs->converter = nullptr;
}

void mimeCharsetOpen(MimeContext *ctx) {
  MimeCharsetState *cs = &ctx->shown.charset;
  mimeCharsetRelease(cs);
  cs->stale = 0;
  cs->carryLen = 0;
  cs->badRule = MIME_BAD_BYTE;
  /* A UTF-8 part keeps no table of the part before it. */
  cs->singleByte = 0;
  char scratch[MIME_CHARSET_NAME_MAX + 1];
  MimeCharsetName name = mimeCharsetLookup(ctx->part.partCharset, scratch, sizeof scratch);
  if (name.name != nullptr && strcmp(name.name, "UTF-8") == 0) {
    cs->fallback = MIME_FALLBACK_UTF8;
    return;
  }
  MimeConverters converters = mimeCharsetConverters(cs);
  if (name.name != nullptr) cs->converter = converters.open(&cs->cache, name.name, name.codePage);
  cs->fallback = cs->converter == nullptr ? MIME_FALLBACK_GUESS : MIME_FALLBACK_NONE;
  if (cs->converter == nullptr) return;
  cs->badRule = mimeBadSequenceRule(name.name);
  cs->singleByte = mimeMakeSingleByteTable(cs);
  /* Either way the probe's state goes: the table needs no converter, and
   * any other charset starts afresh. */
  mimeConverterReset(cs->converter);
  if (cs->singleByte) mimeCharsetRelease(cs);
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
      /* Checked here rather than by the platform, whose converters may
       * pass forms that are not UTF-8. */
      o += mimeUtf8Checked(text, len, o, cs->carry, &cs->carryLen);
    } else if (cs->fallback == MIME_FALLBACK_GUESS) {
      o += mimeUtf8OrWindows1252(text, len, o, cs->carry, &cs->carryLen);
    } else {
      MimeConverters converters = mimeCharsetConverters(cs);
      o = mimeConvertRuns(&converters, cs->converter, cs->badRule, text, len, o,
                          MIME_CONVERTED_ROOM(n) - (size_t)(o - out), cs->carry, &cs->carryLen);
    }
  } while (at < n);
  return (size_t)(o - out);
}

size_t mimeCharsetFinish(MimeCharsetState *cs, unsigned char *out) {
  size_t n = (size_t)cs->carryLen;
  cs->carryLen = 0;
  unsigned char *o = out;
  if (cs->converter != nullptr) {
    /* A character the converter held back (a letter that a combining mark
     * might have followed). */
    size_t room = MIME_CONVERTED_ROOM(0);
    mimePlatformConverterFlush(cs->converter, &o, &room);
  }
  if (n == 0) return (size_t)(o - out);
  if (cs->fallback == MIME_FALLBACK_GUESS)
    return (size_t)(o - out) + mimeWindows1252ToUtf8(cs->carry, n, o);
  memcpy(o, kMimeReplacement, sizeof kMimeReplacement); /* a sequence left unfinished */
  return (size_t)(o - out) + sizeof kMimeReplacement;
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
  mimeCharsetRelease(cs);
  mimeConverterCacheClose(&cs->cache);
  cs->headerWords = MimeWordCarry{};
  cs->stale = 1;
  cs->carryLen = 0;
}

MimeConverterCache mimeCharsetKeepConverters(MimeContext *ctx) {
  MimeCharsetState *cs = &ctx->shown.charset;
  mimeCharsetRelease(cs);
  for (MimeConverterSlot &s : cs->cache.slots) {
    if (s.converter == nullptr) continue;
    mimeConverterReset(s.converter);
    s.inUse = 0;
  }
  return cs->cache;
}

void mimeCharsetPartStarts(MimeContext *ctx) {
  ctx->shown.charset.stale = 1;
  ctx->shown.charset.carryLen = 0;
}
