// The zqbase64 decoder: munpkmain through the built library, and the
// decoding core fed in blocks of every size.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base64.h"
#include "testhost.h"
#include "zqdecode.h"

namespace {

MimeUnpackMain unpack() {
  static MimeUnpackMain entry = [] {
    void *module = dlopen(th::decoderPath(), RTLD_NOW | RTLD_LOCAL);
    return module ? reinterpret_cast<MimeUnpackMain>(dlsym(module, "munpkmain"))
                  : nullptr;
  }();
  return entry;
}

// A file made the way the reader makes it: new, exclusive, mode 0600.
struct TempFile {
  std::string path;
  TempFile() {
    char name[] = "/tmp/zqdecXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~TempFile() { unlink(path.c_str()); }
};

struct Unpacked {
  int32_t result;
  std::string file;
};

Unpacked unpackStream(th::Stream &stream) {
  TempFile file;
  int32_t result = unpack()(stream.get(), file.path.c_str());
  return {result, th::readFile(file.path)};
}

Unpacked unpackBytes(const std::string &part, int32_t maxRead = INT32_MAX) {
  th::Stream stream(part);
  stream.maxRead = maxRead;
  return unpackStream(stream);
}

// The core over blocks: the part cut at each position in cuts.
std::string decodeCore(const std::string &part, bool vector,
                       const std::vector<size_t> &cuts) {
  ZqDecoder decoder;
  zqDecodeInit(&decoder);
  if (!vector) decoder.vector = 0;
  std::string out;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(part.size());
  for (size_t to : ends) {
    std::string block = part.substr(from, to - from);
    std::string room(zqDecodeBound(block.size()), '\0');
    size_t n = zqDecodeBlock(
        &decoder, reinterpret_cast<const unsigned char *>(block.data()),
        block.size(), reinterpret_cast<unsigned char *>(room.data()));
    out.append(room, 0, n);
    from = to;
  }
  unsigned char tail[2];
  out.append(reinterpret_cast<char *>(tail), zqDecodeFinish(&decoder, tail));
  return out;
}

// Whole, one byte per read, and split in two at every position on both
// paths of the core: a line end, a "--" or a group cut anywhere decodes
// the same.
void expectDecodes(const std::string &part, const std::string &expected) {
  SCOPED_TRACE(testing::PrintToString(part));
  Unpacked whole = unpackBytes(part);
  EXPECT_EQ(whole.result, 0);
  EXPECT_EQ(whole.file, expected);
  Unpacked byByte = unpackBytes(part, 1);
  EXPECT_EQ(byByte.result, 0);
  EXPECT_EQ(byByte.file, expected);
  for (bool vector : {true, false})
    for (size_t cut = 0; cut <= part.size(); ++cut)
      ASSERT_EQ(decodeCore(part, vector, {cut}), expected)
          << "cut at " << cut << (vector ? " (vector)" : " (scalar)");
}

// Compares large outputs by their first difference instead of printing them.
testing::AssertionResult sameBytes(const std::string &actual,
                                   const std::string &expected) {
  if (actual == expected) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  return testing::AssertionFailure()
         << actual.size() << " bytes, expected " << expected.size()
         << ", first difference at " << at;
}

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(rng());
  return s;
}

const char *const kLineEnds[] = {"\r\n", "\n", "\r"};

std::string part(const std::string &eol, const std::string &body) {
  return "Content-Type: application/octet-stream" + eol +
         "Content-Transfer-Encoding: base64" + eol + eol + body;
}

TEST(DecoderLibrary, ExportsTheEntryPoint) { ASSERT_NE(unpack(), nullptr); }

TEST(Decoder, PublishedVectorsInEveryLineEndForm) {
  const char *const vectors[][2] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const char *eol : kLineEnds)
    for (const auto &v : vectors) {
      std::string e = eol;
      expectDecodes(part(e, v[1] + e + "--b--" + e), v[0]);
    }
}

TEST(Decoder, BodyRules) {
  struct Case {
    const char *body;
    std::string expected;
  };
  const Case cases[] = {
      // Bytes outside the alphabet are skipped, wherever they stand.
      {"Zm9v!!YmFy\n", "foobar"},
      {"Z m\t9*v Ym\x80\xff" "Fy\n", "foobar"},
      {"Zm9v--YmFy\n", "foobar"},  // "--" inside a line is just skipped
      {" --Zm9v\n", "foo"},        // so is a "--" after a space
      {"-Zm9v\n-\n-YmFy\n", "foobar"},  // a single "-" at a line start
      // Missing padding, a single left-over sextet dropped.
      {"Zg\n", "f"},
      {"Zm8\n", "fo"},
      {"Zm9vY\n", "foo"},
      {"Z", ""},
      // Decoding stops at the first "=".
      {"Zg==Zm9v\n", "f"},
      {"Zm9v=YmFy\n", "foo"},
      {"=Zm9v\n", ""},
      {"Zm9vYmE=\n--b--\nZm9v\n", "fooba"},
      // The body ends at a line beginning with "--", in any line-end form.
      {"Zm9v\n--b\nYmFy\n", "foo"},
      {"Zm9v\r\n--b\r\nYmFy\r\n", "foo"},
      {"Zm9v\r--b\rYmFy\r", "foo"},
      {"Zm9v\n\n\n--\nYmFy", "foo"},
      {"--b--\nZm9v\n", ""},
      {"Zm9vY\n--\nmFy", "foo"},  // the unfinished group ends with the part
      // ... or at the end of the stream.
      {"Zm9vYmFy", "foobar"},
      {"", ""},
      // Lines of any length; groups may span line ends.
      {"Zm9vY\nmFy\n", "foobar"},
      {"Z\r\nm\r\n9\r\nv\r\n", "foo"},
  };
  for (const Case &c : cases) expectDecodes(part("\n", c.body), c.expected);
}

TEST(Decoder, HeaderForms) {
  struct Case {
    const char *part;
    std::string expected;
  };
  const Case cases[] = {
      {"Content-Type: a\r\nX: y\r\n\r\nZm9v\r\n", "foo"},
      {"Content-Type: a\nX: y\n\nZm9v\n", "foo"},
      {"Content-Type: a\rX: y\r\rZm9v\r", "foo"},
      // Folded lines, and header values that look like base64 or a "--".
      {"Content-Type: a;\n name=\"QUJD\"\n\nZm9v\n", "foo"},
      {"Content-Type: a\n--b\n\nZm9v\n", "foo"},
      // Mixed line ends: LF after CR LF and CR after LF make empty lines.
      {"Content-Type: a\r\n\nZm9v", "foo"},
      {"Content-Type: a\n\r\nZm9v", "foo"},
      // An empty line right at the start.
      {"\nZm9v", "foo"},
      {"\r\nZm9v", "foo"},
      {"\rZm9v", "foo"},
      // No empty line at all: everything is header.
      {"Content-Type: a\nZm9vYmFy\n", ""},
      {"Content-Type: a\r\nZm9v\r\n--b\r\n", ""},
      {"", ""},
  };
  for (const Case &c : cases) expectDecodes(c.part, c.expected);
}

TEST(Decoder, ReadsFromTheStreamsCurrentPosition) {
  std::string before = "Subject: x\n\nWm9v\n--b\n";
  th::Stream stream(before + part("\n", "Zm9vYmFy\n--b--\n"));
  stream.pos = before.size();
  Unpacked out = unpackStream(stream);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(out.file, "foobar");
}

TEST(Decoder, LargeBodiesMatchTheReference) {
  std::string bytes = randomBytes(3000001, 1);
  std::string lf = th::base64Encode(bytes, 76, "\n");
  std::string crlf = th::base64Encode(bytes, 76, "\r\n");
  std::string odd = th::base64Encode(bytes, 61, "\r");
  // Every byte value except "=" and "-", sprinkled among the alphabet.
  std::string noisy = randomBytes(1 << 20, 2);
  for (char &c : noisy)
    if (c == '=' || c == '-') c = 'Q';
  for (const std::string *body : {&lf, &crlf, &odd}) {
    for (int32_t maxRead : {INT32_MAX, 4099})
      EXPECT_TRUE(sameBytes(
          unpackBytes(part("\n", *body + "--b--\n"), maxRead).file, bytes));
  }
  std::string expected = th::base64ReferenceUnpack(part("\n", noisy));
  EXPECT_TRUE(sameBytes(unpackBytes(part("\n", noisy)).file, expected));
  EXPECT_TRUE(sameBytes(decodeCore(part("\n", noisy), false, {}), expected));
}

TEST(Decoder, EveryByteValueAtEveryVectorPosition) {
  std::string run = th::base64Encode(randomBytes(48, 3), 1000, "");  // 64 characters
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 32; ++at) {
      std::string body = run;
      body[at] = static_cast<char>(value);
      std::string expected = th::base64ReferenceUnpack(part("\n", body));
      for (bool vector : {true, false})
        ASSERT_EQ(decodeCore(part("\n", body), vector, {}), expected)
            << "byte " << value << " at " << at;
    }
  }
}

TEST(Decoder, StreamFailure) {
  std::string big = part("\n", th::base64Encode(randomBytes(200000, 4), 76, "\n"));
  for (int failAt : {0, 1, 2}) {
    th::Stream stream(big);
    stream.failReadAt = failAt;
    EXPECT_NE(unpackStream(stream).result, 0) << "read " << failAt;
  }
  // A host claiming more bytes than were asked for.
  th::Stream lying(big);
  lying.claimExtra = 1 << 20;
  EXPECT_NE(unpackStream(lying).result, 0);
}

TEST(Decoder, FileFailures) {
  th::Stream stream(part("\n", "Zm9vYmFy\n"));
  EXPECT_NE(unpack()(stream.get(), "/nonexistent-dir/zq0"), 0);
  EXPECT_NE(unpack()(stream.get(), "/tmp"), 0);
  EXPECT_NE(unpack()(stream.get(), nullptr), 0);
  EXPECT_NE(unpack()(nullptr, "/tmp/zq-unused"), 0);
  // Writes that fail are a failure too.
  th::Stream big(part("\n", th::base64Encode(randomBytes(1 << 20, 5), 76, "\n")));
  EXPECT_NE(unpack()(big.get(), "/dev/full"), 0);
}

TEST(Decoder, ReplacesWhatTheFileHeld) {
  TempFile file;
  FILE *fp = fopen(file.path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  fputs("old contents, longer than the result", fp);
  fclose(fp);
  th::Stream stream(part("\r\n", "Zm9v\r\n"));
  EXPECT_EQ(unpack()(stream.get(), file.path.c_str()), 0);
  EXPECT_EQ(th::readFile(file.path), "foo");
  struct stat st;
  ASSERT_EQ(stat(file.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
