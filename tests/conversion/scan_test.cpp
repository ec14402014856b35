/*
 * The vector scans against plain statements of the same rules: the run
 * ends listing and the delimiter search, every way this processor has.
 */
#include "fixture.h"

#include "scan/find.h"
#include "scan/stops.h"

namespace {

using conv::nextRandom;

using conv::isListedStop;

/* Every way of listing run ends this processor has, against the bytes
 * taken one by one; the text in a buffer of its own length, so that a
 * sanitizer sees a read past it. */
TEST(RunEnds, EveryWayListsTheBytesOneByOne) {
  uint32_t seed = 4321;
  for (int round = 0; round < 4500; ++round) {
    unsigned n = nextRandom(&seed) % (MIME_SCAN_BLOCK + 1);
    unsigned weight = 1 + nextRandom(&seed) % 80; /* how rare run ends are */
    /* Plain, with the LFs of a CR LF document, and an LF document's look
     * for a CR before an LF (rare enough to be absent from some texts). */
    const int kind = round % 3;
    const int loneLf = kind == MIME_LIST_LONE_LF;
    char eol = kind == MIME_LIST_LONE_LF || (kind == MIME_LIST_PLAIN && round % 2) ? '\r' : '\n';
    std::vector<char> text(n);
    std::vector<uint16_t> expected;
    int crlf = 0;
    for (unsigned i = 0; i < n; ++i) {
      uint32_t r = nextRandom(&seed);
      text[i] = r % weight != 0 ? "ab\n\r"[r / weight % 2] : "\n\r\x1A"[r / weight % 3];
      if (kind == MIME_LIST_SEE_CRLF && round % 4 == 1 && text[i] == '\r') text[i] = 'c';
      if (isListedStop(text.data(), i, eol, loneLf)) expected.push_back((uint16_t)i);
    }
    for (unsigned i = 0; i < n; ++i)
      crlf |= text[i] == '\n' && (i == 0 || (kind == MIME_LIST_LONE_LF) == (text[i - 1] != '\r'));
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      std::vector<uint16_t> list(MIME_SCAN_BLOCK + MIME_SCAN_SLACK);
      int seen = 0;
      uint16_t *end = mimeListStopsWay(way, list.data(), text.data(), n, eol, kind, &seen);
      ASSERT_EQ(std::vector<uint16_t>(list.data(), end), expected)
          << "way " << way << ", round " << round;
      if (kind != MIME_LIST_PLAIN) {
        ASSERT_EQ(seen, crlf) << "way " << way << ", round " << round;
      }
    }
  }
}

/* Whether text holds a line end of the document's other kind, against the
 * bytes one by one: an LF that no CR precedes (the byte in front for the
 * first) in a CR LF document, an LF after a CR of the text in an LF one. */
TEST(RunEnds, OtherLineEndsFoundAsByteByByte) {
  uint32_t seed = 2468;
  for (int round = 0; round < 6000; ++round) {
    size_t n = nextRandom(&seed) % 300;
    const int kind = round % 2 ? MIME_LIST_LONE_LF : MIME_LIST_SEE_CRLF;
    const int frontCr = (int)(nextRandom(&seed) % 2);
    unsigned weight = 1 + nextRandom(&seed) % 100;
    std::vector<char> text(n);
    for (size_t i = 0; i < n; ++i) {
      uint32_t r = nextRandom(&seed);
      text[i] = r % weight != 0 ? 'a' : kind == MIME_LIST_LONE_LF && r / weight % 4 ? '\r' : "\n\r"[r / weight % 2];
      /* A CR LF document's lines mostly end in CR LF. */
      if (kind == MIME_LIST_LONE_LF && text[i] == '\r' && i + 1 < n && r % 3) text[++i] = '\n';
    }
    int expected = 0;
    for (size_t i = 0; i < n; ++i) {
      if (text[i] != '\n') continue;
      const int cr = i == 0 ? (kind == MIME_LIST_LONE_LF && frontCr) : text[i - 1] == '\r';
      expected |= kind == MIME_LIST_LONE_LF ? !cr : cr;
    }
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      ASSERT_EQ(mimeHasOtherEndsWay(way, text.data(), n, kind, frontCr), expected)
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
    const int kind = round % 4 == 3 ? MIME_LIST_LONE_LF : round % 4 == 1 ? MIME_LIST_SEE_CRLF
                                                                         : MIME_LIST_PLAIN;
    const int loneLf = kind == MIME_LIST_LONE_LF;
    const char eol = round % 2 && !loneLf ? '\n' : '\r';
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      const char *end = nullptr, *listedTo = nullptr;
      int seen = 0;
      std::vector<uint16_t> list(size - from + 1 + MIME_SCAN_SLACK);
      uint16_t *listEnd = list.data();
      const char *got = mimeFindTextListing(way, begin + from, begin + size, needle.c_str(),
                                            needle.size(), &end, eol, begin, &listEnd, &listedTo,
                                            kind, &seen);
      ASSERT_EQ(got, expected) << "way " << way << ", round " << round;
      const char *textEnd = begin + from + strlen(begin + from);
      if (got == nullptr) {
        ASSERT_EQ(end, textEnd) << "way " << way << ", round " << round;
      }
      ASSERT_GE(listedTo, got != nullptr ? got : textEnd) << "round " << round;
      ASSERT_LE(listedTo, begin + size) << "way " << way << ", round " << round;
      /* A listing goes on where the search stopped, so an LF that no CR
       * before it in the listed text precedes is listed. */
      std::vector<uint16_t> stops;
      for (const char *q = begin + from; q < listedTo; ++q)
        if (isListedStop(begin + from, (size_t)(q - begin - from), eol, loneLf))
          stops.push_back((uint16_t)(q - begin));
      std::vector<uint16_t> listed(list.data(), listEnd);
      if (loneLf) {
        /* Where a pass resumes, an LF after a CR may be listed too: those
         * the line loop drops as having a CR in front. */
        std::vector<uint16_t> kept;
        for (uint16_t at : listed)
          if (isListedStop(begin + from, at - from, eol, loneLf)) kept.push_back(at);
        listed = kept;
      }
      ASSERT_EQ(listed, stops) << "way " << way << ", round " << round;
      /* A CR before an LF in the listed text is always seen (and where a
       * pass begins at an LF, it is taken for one). */
      for (const char *q = begin + from + 1; kind == MIME_LIST_SEE_CRLF && q < listedTo; ++q) {
        if (*q == '\n' && q[-1] == '\r') {
          ASSERT_EQ(seen, 1) << "way " << way << ", round " << round;
        }
      }
    }
  }
}

TEST(DelimiterSearch, LastTwoBytes) {
  /* Of one byte; and the line ends of a CR LF document whose lines also
   * end at LF: CR, or an LF that no CR precedes (the byte in front of the
   * text, text[-1], counts). */
  uint32_t seed = 99;
  for (int round = 0; round < 7500; ++round) {
    const int loneLf = round % 3 == 2;
    size_t size = nextRandom(&seed) % 300;
    unsigned weight = 1 + nextRandom(&seed) % 120; /* how rare the byte is */
    std::string text = loneLf ? "\r" : "a"; /* in front */
    for (size_t i = 0; i < size; ++i)
      text += nextRandom(&seed) % weight != 0 ? 'a' : loneLf ? "\r\n\n"[nextRandom(&seed) % 3] : '\n';
    const char *s = text.data() + 1;
    size_t expected[2] = {size, size};
    int k = 0;
    for (size_t i = size; i > 0 && k < 2; --i)
      if (loneLf ? s[i - 1] == '\r' || (s[i - 1] == '\n' && s[(ptrdiff_t)i - 2] != '\r')
                 : s[i - 1] == '\n')
        expected[k++] = i - 1;
    size_t last = 0, before = 0;
    mimeFindLastTwo(s, size, loneLf ? '\r' : '\n', &last, &before, loneLf);
    ASSERT_EQ(last, expected[0]) << "round " << round;
    ASSERT_EQ(before, expected[1]) << "round " << round;
  }
}

} // namespace
