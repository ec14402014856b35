/*
 * The text emitter: one run per line, one break per terminator, the header
 * block in grey and its separator; against its rules read byte by byte.
 */
#include "fixture.h"

#include "scan/stops.h"
#include "tokens/text.h"
#include "tokens/writer.h"

namespace {

using conv::Ctx;
using conv::L;
using conv::written;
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


/* The text emitter's rules read line by line, one byte at a time. */
int referenceEmit(MimeContext *ctx, Tokens *t, const char *p, const char *end) {
  if (p >= end) return 0;
  for (;;) {
    const char *run = p;
    while (p < end && *p != 0x1A && *p != ctx->input.eol[0]) ++p;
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
    if (*p == ctx->input.eol[0]) {
      t->brk();
      p += ctx->input.eolLen;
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
    int header = (int)(nextRandom(&seed) % 2), show = (int)(nextRandom(&seed) % 2);
    size_t from = size ? nextRandom(&seed) % size : 0;
    size_t to = from + (size > from ? nextRandom(&seed) % (size - from + 1) : 0);
    Ctx slow(text, eol);
    slow.c.shown.inHeaderBlock = header;
    slow.c.part.showText = show;
    Tokens expected;
    int expectedResult = referenceEmit(&slow.c, &expected, slow.at(from), slow.at(to));
    /* Listing its own run ends, and taking them from a list of the whole
     * text, as a search that passed it leaves. */
    for (int listed = 0; listed < 2; ++listed) {
      Ctx fast(text, eol);
      fast.c.shown.inHeaderBlock = header;
      fast.c.part.showText = show;
      MimeRunEnds ends;
      mimeRunEndsReset(&ends, fast.at(0));
      for (size_t i = 0; i < size; ++i)
        if (text[i] == eol[0] || text[i] == MIME_STOP_BYTE) *ends.end++ = (uint16_t)i;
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
