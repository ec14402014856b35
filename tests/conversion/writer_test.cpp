/*
 * The token writers: each token exactly, the prologue.
 */
#include "fixture.h"

#include "tokens/writer.h"

namespace {

using conv::Ctx;
using th::Tokens;

TEST(Tokens, PrologueIsExactlyNinetyThreeBytes) {
  Ctx x;
  for (int32_t &m : x.c.binding.margins) m = 1440;
  // The buffer is larger than the prologue, so one that is too long shows in the pointer
  // difference. The ASSERT on 93 stops the test before bytes of a wrong length are compared.
  std::string buffer(200, '\0');
  unsigned char *out = reinterpret_cast<unsigned char *>(&buffer[0]);
  mimeWritePrologue(&x.c, &out);
  ASSERT_EQ(out - reinterpret_cast<unsigned char *>(&buffer[0]), 93);
  EXPECT_EQ(buffer.substr(0, 93), Tokens().prologue().bytes);
}

/* Each writer's exact bytes: the code, then its operands, words
 * little-endian; text runs of every length class mimeCopyRun handles. */
TEST(Tokens, EachWriterWritesItsTokenExactly) {
  using Write = void (*)(MimeContext *, unsigned char **);
  // It is static so that the lambda below can use it without a capture; a lambda with a capture
  // would not convert to the plain function pointer Write.
  static const std::string kRun(40, 'r');
  struct Case {
    const char *name;
    Write write;
    // A row whose bytes hold NULs gives the length as well, because a string made from the literal
    // alone would end at the first NUL.
    std::string bytes;
  } cases[] = {
      {"text", [](MimeContext *c, unsigned char **o) { mimeWriteText(c, o, "abc", 3); },
       std::string("\x00\x03\x00\x00\x00" "abc", 8)},
      {"empty text", [](MimeContext *c, unsigned char **o) { mimeWriteText(c, o, "", 0); },
       std::string(5, '\0')},
      {"literal", [](MimeContext *c, unsigned char **o) { mimeWriteLiteral(c, o, "ATTACHMENT "); },
       std::string("\x00\x0B\x00\x00\x00" "ATTACHMENT ", 16)},
      {"run of 1", [](MimeContext *c, unsigned char **o) { mimeWriteRun(c, o, "x", 1); },
       std::string("\x00\x01\x00\x00\x00x", 6)},
      {"run of 3", [](MimeContext *c, unsigned char **o) { mimeWriteRun(c, o, "xyz", 3); },
       std::string("\x00\x03\x00\x00\x00xyz", 8)},
      {"run of 40", [](MimeContext *c, unsigned char **o) { mimeWriteRun(c, o, kRun.data(), 40); },
       std::string("\x00\x28\x00\x00\x00", 5) + kRun},
      {"break", [](MimeContext *c, unsigned char **o) { mimeWriteBreak(c, o); }, "\x0D"},
      {"grey", [](MimeContext *c, unsigned char **o) { mimeWriteColor(c, o, MIME_GREY); },
       std::string("\x13\x00\x80\x80\x80\x00", 6)},
      {"hotspot begin", [](MimeContext *c, unsigned char **o) { mimeWriteHotspotBegin(c, o, 7); },
       std::string("\x11\x01\x07\x00\x00\x00\xFF\x00\x00\x00\x99\x00\x00\x00"
                   "\x00\x00\x00\x00", 18)},
      {"hotspot end", [](MimeContext *c, unsigned char **o) { mimeWriteHotspotEnd(c, o); },
       std::string("\x11\x00", 2)},
  };
  for (const Case &k : cases) {
    Ctx x;
    // 0xA5 marks the bytes not yet written. The longest token here is 45 bytes, 5 for the code and
    // length and 40 of text, so a marked byte is left at out for the last check.
    std::string buffer(64, '\xA5');
    unsigned char *start = reinterpret_cast<unsigned char *>(&buffer[0]), *out = start;
    k.write(&x.c, &out);
    EXPECT_EQ(buffer.substr(0, (size_t)(out - start)), k.bytes) << k.name;
    EXPECT_EQ(buffer[(size_t)(out - start)], '\xA5') << k.name << ": wrote past its token";
  }
}

} // namespace
