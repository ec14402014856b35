/*
 * The vector scans against plain statements of the same rules: the run
 * ends listing and the delimiter search, every way this processor has.
 */
#include "fixture.h"

#include "scan/find.h"
#include "scan/stops.h"

namespace {

using conv::nextRandom;

/* Every way of listing run ends this processor has, against the bytes
 * taken one by one; the text in a buffer of its own length, so that a
 * sanitizer sees a read past it. */
TEST(RunEnds, EveryWayListsTheBytesOneByOne) {
  uint32_t seed = 4321;
  for (int round = 0; round < 3000; ++round) {
    unsigned n = nextRandom(&seed) % (MIME_SCAN_BLOCK + 1);
    unsigned weight = 1 + nextRandom(&seed) % 80; /* how rare run ends are */
    char eol = round % 2 ? '\n' : '\r';
    std::vector<char> text(n);
    std::vector<uint16_t> expected;
    for (unsigned i = 0; i < n; ++i) {
      uint32_t r = nextRandom(&seed);
      text[i] = r % weight != 0 ? "ab\n\r"[r / weight % 2] : "\n\r\x1A"[r / weight % 3];
      if (text[i] == eol || text[i] == MIME_STOP_BYTE) expected.push_back((uint16_t)i);
    }
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      std::vector<uint16_t> list(MIME_SCAN_BLOCK + MIME_SCAN_SLACK);
      uint16_t *end = mimeListStopsWay(way, list.data(), text.data(), n, eol);
      ASSERT_EQ(std::vector<uint16_t>(list.data(), end), expected)
          << "way " << way << ", round " << round;
    }
  }
}

/* The search, every way this processor has, against strstr, which also
 * stops at the text's NUL: texts long enough for every vector loop and its
 * tail, some with NUL bytes (and text after them) before the chunk's end.
 * The listing search too, with its run ends against the bytes one by one. */
TEST(DelimiterSearch, MatchesStrstrAndFindsTheTextsEnd) {
  uint32_t seed = 777;
  for (int round = 0; round < 20000; ++round) {
    size_t size = nextRandom(&seed) % (round % 100 == 0 ? 3074 : 600);
    std::string text;
    for (size_t i = 0; i < size; ++i) text += "-\nab-\nab\x1A\r"[nextRandom(&seed) % 10];
    if (size > 0 && round % 3 == 0) text[nextRandom(&seed) % size] = '\0';
    size_t n = 1 + nextRandom(&seed) % 8;
    if (round % 50 == 0) n = 1 + nextRandom(&seed) % 130;
    std::string needle;
    if (size >= n && nextRandom(&seed) % 2) {
      needle = text.substr(nextRandom(&seed) % (size - n + 1), n);
    } else {
      for (size_t i = 0; i < n; ++i) needle += "-\nab"[nextRandom(&seed) % 4];
    }
    for (char &c : needle) c = c == '\0' ? 'a' : c; /* a delimiter holds no NUL */
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    const char *begin = buffer.data();
    size_t from = size ? nextRandom(&seed) % size : 0;
    const char *expected = strstr(begin + from, needle.c_str());
    for (int way = MIME_FIND_WORDS; way <= mimeFindWidest(); ++way) {
      const char *end = nullptr;
      const char *got = mimeFindTextWay(way, begin + from, begin + size, needle.c_str(),
                                        needle.size(), &end);
      ASSERT_EQ(got, expected) << "way " << way << ", round " << round;
      if (got == nullptr) {
        ASSERT_EQ(end, begin + from + strlen(begin + from)) << "way " << way << ", round " << round;
      }
    }
    const char eol = round % 2 ? '\n' : '\r';
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      const char *end = nullptr, *listedTo = nullptr;
      std::vector<uint16_t> list(size - from + 1 + MIME_SCAN_SLACK);
      uint16_t *listEnd = list.data();
      const char *got = mimeFindTextListing(way, begin + from, begin + size, needle.c_str(),
                                            needle.size(), &end, eol, begin, &listEnd, &listedTo);
      ASSERT_EQ(got, expected) << "way " << way << ", round " << round;
      const char *textEnd = begin + from + strlen(begin + from);
      if (got == nullptr) {
        ASSERT_EQ(end, textEnd) << "way " << way << ", round " << round;
      }
      ASSERT_GE(listedTo, got != nullptr ? got : textEnd) << "round " << round;
      ASSERT_LE(listedTo, begin + size) << "way " << way << ", round " << round;
      std::vector<uint16_t> stops;
      for (const char *q = begin + from; q < listedTo; ++q)
        if (*q == eol || *q == MIME_STOP_BYTE) stops.push_back((uint16_t)(q - begin));
      ASSERT_EQ(std::vector<uint16_t>(list.data(), listEnd), stops)
          << "way " << way << ", round " << round;
    }
  }
}

TEST(DelimiterSearch, LastTwoBytes) {
  uint32_t seed = 99;
  for (int round = 0; round < 5000; ++round) {
    size_t size = nextRandom(&seed) % 300;
    unsigned weight = 1 + nextRandom(&seed) % 120; /* how rare the byte is */
    std::string text;
    for (size_t i = 0; i < size; ++i) text += nextRandom(&seed) % weight == 0 ? '\n' : 'a';
    size_t expected[2] = {size, size};
    int k = 0;
    for (size_t i = size; i > 0 && k < 2; --i)
      if (text[i - 1] == '\n') expected[k++] = i - 1;
    size_t last = 0, before = 0;
    mimeFindLastTwo(text.data(), size, '\n', &last, &before);
    ASSERT_EQ(last, expected[0]) << "round " << round;
    ASSERT_EQ(before, expected[1]) << "round " << round;
  }
}

} // namespace
