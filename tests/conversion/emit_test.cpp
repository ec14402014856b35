/*
 * The text emitter: one run per line, one break per terminator, the header
 * block in grey and its separator; against its rules read byte by byte.
 */
#include "fixture.h"

#include "input/lineend.h"
#include "scan/stops.h"
#include "tokens/text.h"
#include "tokens/writer.h"

namespace {

using conv::Ctx;
using conv::L;
using conv::written;
using conv::isListedStop;
using conv::nextRandom;
using th::Tokens;

struct EmitCase {
  const char *name;
  std::string text;
  const char *eol;
  int header; /* inHeaderBlock */
  int show;   /* showText */
  int result;
  std::string expected;
  int headerAfter;
};

TEST(EmitText, Cases) {
  const EmitCase cases[] = {
      {"empty span", "", "\n", 1, 1, 0, "", 1},
      {"body lines", "ab\ncd\n", "\n", 0, 1, 0,
       L(Tokens().text("ab").brk().text("cd").brk()), 0},
      {"span ends mid-line: no break", "ab\ncd", "\n", 0, 1, 0,
       L(Tokens().text("ab").brk().text("cd")), 0},
      {"header lines grey, then separator", "A: b\n\nbody", "\n", 1, 1, 0,
       L(Tokens().grey("A: b").brk().separator().brk().text("body")), 0},
      {"hidden message stops at the separator", "A: b\n\nbody\n", "\n", 1, 0, 1,
       L(Tokens().grey("A: b").brk().separator()), 0},
      {"first line empty: separator at once", "\nA: b\n", "\n", 1, 1, 0,
       L(Tokens().separator().brk().text("A: b").brk()), 0},
      {"0x1A at a header line start ends the header", "\x1A" "A\n", "\n", 1, 1, 0,
       L(Tokens().separator().text("A").brk()), 0},
      {"0x1A inside a line splits the run", "ab\x1A" "cd\n", "\n", 0, 1, 0,
       L(Tokens().text("ab").text("cd").brk()), 0},
      {"TAB stays in the run", "a\tb\n", "\n", 0, 1, 0, L(Tokens().text("a\tb").brk()), 0},
      {"lone CR in CR LF text skips the next byte", "ab\rcd\r\n", "\r\n", 0, 1, 0,
       L(Tokens().text("ab").brk().text("d").brk()), 0},
      {"CR as the span's last byte", "ab\r", "\r\n", 0, 1, 0, L(Tokens().text("ab").brk()), 0},
      {"folded header line stays grey", "A: b\n\tc", "\n", 1, 1, 0,
       L(Tokens().grey("A: b").brk().grey("\tc")), 1},
      {"span ends after a terminator in header mode", "A: b\n", "\n", 1, 0, 1,
       L(Tokens().grey("A: b").brk().separator()), 0},
      {"span ends after a stop byte in header mode", "A: b\x1A", "\n", 1, 1, 0,
       L(Tokens().grey("A: b").separator()), 0},
      {"CR LF cut after its CR in header mode", "A: b\r", "\r\n", 1, 1, 0,
       L(Tokens().grey("A: b").brk().separator()), 0},
  };
  for (const EmitCase &k : cases) {
    Ctx x(k.text, k.eol);
    x.c.shown.inHeaderBlock = k.header;
    x.c.part.showText = k.show;
    int result = -1;
    std::string got = written(x, [&](MimeContext *c, unsigned char **o) {
      result = mimeEmitText(c, o, x.at(0), x.at(k.text.size()));
    });
    EXPECT_EQ(got, k.expected) << k.name;
    EXPECT_EQ(result, k.result) << k.name;
    EXPECT_EQ(x.c.shown.inHeaderBlock, k.headerAfter) << k.name;
  }
}

/* The length of the line end at p in [.., end), as the rules say it: the
 * terminator; where lines also end at LF, in a CR LF document an LF whose
 * byte in front (the chunk's: crInFront for its first) is not a CR, in an
 * LF document a CR followed by LF within the span. */
int referenceLineEnd(MimeContext *ctx, const char *p, const char *end) {
  if (ctx->input.lineEnds == MIME_ENDS_LF) {
    if (*p == '\r' && p + 1 < end && p[1] == '\n') return 2;
    return *p == '\n' ? 1 : 0;
  }
  if (*p == ctx->input.eol[0]) return ctx->input.eolLen;
  if (ctx->input.lineEnds != MIME_ENDS_CRLF || *p != '\n') return 0;
  return (p == ctx->input.chunk ? ctx->input.crInFront : p[-1] == '\r') ? 0 : 1;
}

/* The text emitter's rules read line by line, one byte at a time. */
int referenceEmit(MimeContext *ctx, Tokens *t, const char *p, const char *end) {
  if (p >= end) return 0;
  for (;;) {
    const char *run = p;
    while (p < end && *p != 0x1A && referenceLineEnd(ctx, p, end) == 0) ++p;
    size_t n = (size_t)(p - run);
    if (n == 0 && ctx->shown.inHeaderBlock) {
      t->separator();
      ctx->shown.inHeaderBlock = 0;
      if (!ctx->part.showText) return 1;
    }
    if (n > 0) {
      if (ctx->shown.inHeaderBlock) t->grey(std::string(run, n));
      else t->text(std::string(run, n));
    }
    if (p >= end) return 0;
    if (int len = referenceLineEnd(ctx, p, end)) {
      t->brk();
      p += len;
    } else {
      ++p;
    }
  }
}

TEST(EmitText, MatchesTheRulesReadByteByByte) {
  const char alphabet[] = {'a', 'b', ' ', '\t', '\n', '\r', '\x1A', '-', 'x', 'y'};
  uint32_t seed = 12345;
  for (int round = 0; round < 4000; ++round) {
    /* Lines of every length around the copy and scan widths. */
    size_t size = nextRandom(&seed) % 3073;
    unsigned weight = 2 + nextRandom(&seed) % 90; /* how rare line ends are */
    std::string text;
    for (size_t i = 0; i < size; ++i) {
      uint32_t r = nextRandom(&seed);
      text += r % weight == 0 ? alphabet[4 + r / weight % 3] : alphabet[r % 10 == 4 ? 0 : r % 10];
    }
    const char *eol = (round % 3 == 0) ? "\r\n" : (round % 3 == 1) ? "\n" : "\r";
    /* Lines that also end at LF, in CR LF and LF documents, half the time. */
    int32_t lineEnds = round % 6 < 3 ? MIME_ENDS_TERMINATOR
                       : round % 3 == 0 ? MIME_ENDS_CRLF
                       : round % 3 == 1 ? MIME_ENDS_LF
                                        : MIME_ENDS_TERMINATOR;
    int crInFront = (int)(nextRandom(&seed) % 2);
    int header = (int)(nextRandom(&seed) % 2), show = (int)(nextRandom(&seed) % 2);
    size_t from = size ? nextRandom(&seed) % size : 0;
    size_t to = from + (size > from ? nextRandom(&seed) % (size - from + 1) : 0);
    Ctx slow(text, eol);
    slow.c.shown.inHeaderBlock = header;
    slow.c.part.showText = show;
    slow.c.input.lineEnds = lineEnds;
    slow.c.input.crInFront = crInFront;
    Tokens expected;
    int expectedResult = referenceEmit(&slow.c, &expected, slow.at(from), slow.at(to));
    /* Listing its own run ends, and taking them from a list of the whole
     * text, as a search that passed it leaves. */
    for (int listed = 0; listed < 2; ++listed) {
      Ctx fast(text, eol);
      fast.c.shown.inHeaderBlock = header;
      fast.c.part.showText = show;
      fast.c.input.lineEnds = lineEnds;
      fast.c.input.crInFront = crInFront;
      MimeRunEnds ends;
      mimeRunEndsReset(&ends, fast.at(0));
      for (size_t i = 0; i < size; ++i) {
        if (isListedStop(text.data(), i, eol[0], lineEnds == MIME_ENDS_CRLF))
          *ends.end++ = (uint16_t)i;
        /* As the listing says it: a CR LF document's LF that ends a line,
         * an LF document's LF after a CR (either at the first byte). */
        ends.crlf |= text[i] == '\n' &&
                     (i == 0 || (lineEnds == MIME_ENDS_CRLF) == (text[i - 1] != '\r'));
      }
      ends.to = fast.at(size);
      int result = -1;
      std::string got = written(fast, [&](MimeContext *c, unsigned char **o) {
        result = mimeEmitText(c, o, fast.at(from), fast.at(to), listed ? &ends : nullptr);
      });
      ASSERT_EQ(got, L(expected)) << "round " << round << ", listed " << listed;
      ASSERT_EQ(result, expectedResult) << "round " << round << ", listed " << listed;
      ASSERT_EQ(fast.c.shown.inHeaderBlock, slow.c.shown.inHeaderBlock) << "round " << round;
    }
  }
}

} // namespace
