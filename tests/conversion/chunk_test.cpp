/*
 * The chunk reader: the terminator, line-aligned chunks, the carried tail.
 */
#include "fixture.h"

#include "input/chunk.h"
#include "mime/boundary.h"

namespace {

using conv::lines;
using th::Tokens;

struct Reader {
  th::Stream stream;
  MimeContext c{};
  explicit Reader(std::string data) : stream(std::move(data)) { c.binding.stream = stream.get(); }
  /* Reads one chunk: its text, or "<end>". */
  std::string next() {
    int32_t len = -1;
    if (mimeReadChunk(&c, &len) != 0) return "<end>";
    EXPECT_EQ(c.input.chunk[len], '\0');
    return std::string(c.input.chunk, (size_t)len);
  }
};

TEST(ReadChunk, TerminatorDetection) {
  const struct {
    std::string text;
    char eol0;
    int32_t eolLen;
  } cases[] = {
      {"a\r\nb\n", '\r', 2}, {"a\nb\r\n", '\n', 1}, {"a\nb\nc\rd", '\n', 1},
      {"ab\rc\nd", '\r', 1},
      {"a\nb\n", '\n', 1},   {"abc", '\n', 1},      {"abc\0\r\n", '\n', 1},
      {"abc\r", '\r', 1},
  };
  for (const auto &k : cases) {
    Reader r(k.text);
    r.next();
    EXPECT_EQ(r.c.input.eol[0], k.eol0) << th::listing(Tokens().text(k.text).bytes);
    EXPECT_EQ(r.c.input.eolLen, k.eolLen) << th::listing(Tokens().text(k.text).bytes);
  }
}

TEST(ReadChunk, ShortDocumentIsOneChunk) {
  Reader r("abc\ndef\n");
  EXPECT_EQ(r.next(), "abc\ndef\n");
  EXPECT_EQ(r.c.input.carryLen, 0);
  EXPECT_EQ(r.next(), "<end>");
}

TEST(ReadChunk, ExactlyOneChunkCarriesItsLastTwoLines) {
  std::string doc = lines(3073, 9); /* lines of 9 x and LF; cut mid-line */
  Reader r(doc);
  std::string first = r.next();
  std::string second = r.next();
  EXPECT_EQ(first + second, doc);
  /* The empty delimiter of the first read carries two lines. */
  EXPECT_EQ(second, doc.substr(doc.rfind('\n', doc.rfind('\n') - 1) + 1));
  EXPECT_EQ(r.next(), "<end>");
  ASSERT_EQ(r.stream.reads.size(), 3u);
  EXPECT_EQ(r.stream.reads[1].asked, 3073 - (int32_t)second.size());
}

TEST(ReadChunk, CarriesOneLineUnlessTheDelimiterIsInTheLastTwo) {
  std::string doc = lines(3073 * 3, 20);
  Reader plain(doc);
  mimeBoundarySet(&plain.c, "--zz", 4, 4);
  std::string first = plain.next();
  EXPECT_EQ(plain.c.input.carryLen, (int32_t)(3073 - first.size()));
  EXPECT_LE(plain.c.input.carryLen, 21);

  std::string marked = doc;
  marked.replace(3073 - 30, 4, "--zz");
  Reader r(marked);
  mimeBoundarySet(&r.c, "--zz", 4, 4);
  first = r.next();
  EXPECT_GT(r.c.input.carryLen, 21);
  EXPECT_EQ(r.next().substr(0, 21), marked.substr(first.size(), 21));

  /* A NUL ends the chunk's text before the delimiter: one line again. */
  for (size_t nul : {size_t(100), size_t(3073 - 60), size_t(3073 - 32)}) {
    std::string cut = marked;
    cut[nul] = '\0';
    Reader n(cut);
    mimeBoundarySet(&n.c, "--zz", 4, 4);
    n.next();
    EXPECT_LE(n.c.input.carryLen, 21) << nul;
  }
}

TEST(ReadChunk, LongLinesAreNeverDropped) {
  /* Lines longer than the carry: the chunk is cut earlier, or used whole. */
  for (size_t len : {254u, 256u, 300u, 2000u, 5000u}) {
    std::string doc = lines(3073 * 4 + 17, len);
    Reader r(doc);
    std::string all;
    for (std::string c = r.next(); c != "<end>"; c = r.next()) {
      EXPECT_LE(r.c.input.carryLen, 255);
      all += c;
    }
    EXPECT_EQ(all, doc) << len;
  }
}

TEST(ReadChunk, ReadFailureAndLyingHostEndCleanly) {
  Reader fails("abc\n");
  fails.stream.failReadAt = 0;
  EXPECT_EQ(fails.next(), "<end>");
  Reader lies("abc\n");
  lies.stream.claimExtra = 100000;
  EXPECT_EQ(lies.next().size(), 3073u); /* clamped to what was asked */
  MimeContext none{};
  int32_t len;
  EXPECT_EQ(mimeReadChunk(&none, &len), 1);
}

} // namespace
