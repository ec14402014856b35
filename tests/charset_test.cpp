/*
 * Text in the host's charset: a host that asks (the binding block's tag)
 * gets every part's shown text converted from its charset parameter; a
 * host that does not gets the bytes as they stand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <iconv.h>
#include <string.h>

#include <string>
#include <vector>

#include "charset/charset.h"
#include "platform/hooks.h"
#include "testhost.h"

namespace {

/* The shown lines after the message's header block: each line's runs
 * joined (a chunk end splits a run), "\n" for each break. */
std::string shownText(const std::string &output) {
  std::string error, text;
  std::vector<th::Token> tokens = th::parseTokens(output, &error);
  EXPECT_EQ(error, "");
  bool body = false;
  for (const th::Token &t : tokens) {
    if (t.code == MIME_TK_TEXT && t.text == std::string(60, '=')) {
      body = true;
      text.clear();
      continue;
    }
    if (!body) continue;
    if (t.code == MIME_TK_TEXT) text += t.text;
    if (t.code == MIME_TK_BREAK) text += "\n";
  }
  /* The separator's break and the empty line's. */
  return text.compare(0, 2, "\n\n") == 0 ? text.substr(2) : text;
}

/* Converts a message for a host that writes tag into the binding block. */
std::string convertAsking(const std::string &message, const std::string &tag) {
  th::AskCharset ask(tag);
  th::Doc doc(message);
  doc.fillAll();
  return doc.output();
}

std::string utf8(const std::string &message) {
  return shownText(convertAsking(message, MIME_CHARSET_TAG_UTF8));
}

std::string plainMessage(const std::string &charset, const std::string &body,
                         const std::string &encoding = "8bit") {
  return "From: a@example.org\nSubject: test\nMime-Version: 1.0\n"
         "Content-Type: text/plain; charset=" + charset +
         "\nContent-Transfer-Encoding: " + encoding + "\n\n" + body + "\n";
}

/* Every run holds whole, valid UTF-8. */
void expectValidRuns(const std::string &output) {
  std::string error;
  for (const th::Token &t : th::parseTokens(output, &error)) {
    if (t.code != MIME_TK_TEXT) continue;
    int cut = 0;
    EXPECT_EQ(mimeUtf8ValidPrefix(reinterpret_cast<const unsigned char *>(t.text.data()),
                                  t.text.size(), &cut),
              t.text.size())
        << th::listing(output);
  }
}

struct CharsetCase {
  const char *charset, *encoded, *expected;
};

TEST(Charset, EachCharsetConvertsToUtf8) {
  const CharsetCase cases[] = {
    {"UTF-8", "Gr\xc3""\xbc""\xc3""\x9f""e, \xce""\x95""\xce""\xbb""\xce""\xbb""\xce""\xac""\xce""\xb4""\xce""\xb1""", "Gr\xc3""\xbc""\xc3""\x9f""e, \xce""\x95""\xce""\xbb""\xce""\xbb""\xce""\xac""\xce""\xb4""\xce""\xb1"""},
    {"ISO-8859-1", "Caf\xe9"" d\xe9""j\xe0"" vu", "Caf\xc3""\xa9"" d\xc3""\xa9""j\xc3""\xa0"" vu"},
    {"ISO-8859-2", "P\xf8""\xed""li\xb9"" \xbe""lu\xbb""ou\xe8""k\xfd"" k\xf9""\xf2""", "P\xc5""\x99""\xc3""\xad""li\xc5""\xa1"" \xc5""\xbe""lu\xc5""\xa5""ou\xc4""\x8d""k\xc3""\xbd"" k\xc5""\xaf""\xc5""\x88"""},
    {"ISO-8859-15", "Prix: 5 \xa4"" \xbd""uvre", "Prix: 5 \xe2""\x82""\xac"" \xc5""\x93""uvre"},
    {"windows-1250", "Za\xbf""\xf3""\xb3""\xe6"" g\xea""\x9c""l\xb9"" ja\x9f""\xf1""", "Za\xc5""\xbc""\xc3""\xb3""\xc5""\x82""\xc4""\x87"" g\xc4""\x99""\xc5""\x9b""l\xc4""\x85"" ja\xc5""\xba""\xc5""\x84"""},
    {"windows-1251", "\xc7""\xe4""\xf0""\xe0""\xe2""\xf1""\xf2""\xe2""\xf3""\xe9""\xf2""\xe5""", "\xd0""\x97""\xd0""\xb4""\xd1""\x80""\xd0""\xb0""\xd0""\xb2""\xd1""\x81""\xd1""\x82""\xd0""\xb2""\xd1""\x83""\xd0""\xb9""\xd1""\x82""\xd0""\xb5"""},
    {"windows-1252", "\x93""Quoted\x94"" \x96"" \x80""5", "\xe2""\x80""\x9c""Quoted\xe2""\x80""\x9d"" \xe2""\x80""\x93"" \xe2""\x82""\xac""5"},
    {"KOI8-R", "\xfa""\xc4""\xd2""\xc1""\xd7""\xd3""\xd4""\xd7""\xd5""\xca""\xd4""\xc5"", \xe2""\xd2""\xd5""\xce""\xcf""!", "\xd0""\x97""\xd0""\xb4""\xd1""\x80""\xd0""\xb0""\xd0""\xb2""\xd1""\x81""\xd1""\x82""\xd0""\xb2""\xd1""\x83""\xd0""\xb9""\xd1""\x82""\xd0""\xb5"", \xd0""\x91""\xd1""\x80""\xd1""\x83""\xd0""\xbd""\xd0""\xbe""!"},
    {"KOI8-U", "\xbd""\xc1""\xce""\xcf""\xcb"" \xa6"" \xa7""\xd6""\xc1""\xcb""", "\xd2""\x90""\xd0""\xb0""\xd0""\xbd""\xd0""\xbe""\xd0""\xba"" \xd1""\x96"" \xd1""\x97""\xd0""\xb6""\xd0""\xb0""\xd0""\xba"""},
    {"ISO-2022-JP", "\x1b""$BF|K\x5c""8l$N%F%-%9%H\x1b""(B", "\xe6""\x97""\xa5""\xe6""\x9c""\xac""\xe8""\xaa""\x9e""\xe3""\x81""\xae""\xe3""\x83""\x86""\xe3""\x82""\xad""\xe3""\x82""\xb9""\xe3""\x83""\x88"""},
    {"Shift_JIS", "\x93""\xfa""\x96""{\x8c""\xea""\x82""\xcc""\x83""e\x83""L\x83""X\x83""g", "\xe6""\x97""\xa5""\xe6""\x9c""\xac""\xe8""\xaa""\x9e""\xe3""\x81""\xae""\xe3""\x83""\x86""\xe3""\x82""\xad""\xe3""\x82""\xb9""\xe3""\x83""\x88"""},
    {"EUC-JP", "\xc6""\xfc""\xcb""\xdc""\xb8""\xec""\xa4""\xce""\xa5""\xc6""\xa5""\xad""\xa5""\xb9""\xa5""\xc8""", "\xe6""\x97""\xa5""\xe6""\x9c""\xac""\xe8""\xaa""\x9e""\xe3""\x81""\xae""\xe3""\x83""\x86""\xe3""\x82""\xad""\xe3""\x82""\xb9""\xe3""\x83""\x88"""},
    {"GB2312", "\xd6""\xd0""\xce""\xc4""\xb2""\xe2""\xca""\xd4""", "\xe4""\xb8""\xad""\xe6""\x96""\x87""\xe6""\xb5""\x8b""\xe8""\xaf""\x95"""},
    {"GBK", "\xd6""\xd0""\xce""\xc4""\x9c""y\xd4""\x87""", "\xe4""\xb8""\xad""\xe6""\x96""\x87""\xe6""\xb8""\xac""\xe8""\xa9""\xa6"""},
    {"Big5", "\xa4""\xa4""\xa4""\xe5""\xb4""\xfa""\xb8""\xd5""", "\xe4""\xb8""\xad""\xe6""\x96""\x87""\xe6""\xb8""\xac""\xe8""\xa9""\xa6"""},
    {"EUC-KR", "\xc7""\xd1""\xb1""\xb9""\xbe""\xee"" \xc5""\xd8""\xbd""\xba""\xc6""\xae""", "\xed""\x95""\x9c""\xea""\xb5""\xad""\xec""\x96""\xb4"" \xed""\x85""\x8d""\xec""\x8a""\xa4""\xed""\x8a""\xb8"""},
    {"latin1", "\xc7""a va", "\xc3""\x87""a va"},
    {"iso_8859-1", "\xc7""a va", "\xc3""\x87""a va"},
    {"utf8", "\xc3""\xa7""a", "\xc3""\xa7""a"},
    {"x-sjis", "\x83""e\x83""X\x83""g", "\xe3""\x83""\x86""\xe3""\x82""\xb9""\xe3""\x83""\x88"""},
    {"ks_c_5601-1987", "\xc7""\xd1""\xb1""\xb9""", "\xed""\x95""\x9c""\xea""\xb5""\xad"""},
    {"iso-8859-8-i", "\xf9""\xec""\xe5""\xed""", "\xd7""\xa9""\xd7""\x9c""\xd7""\x95""\xd7""\x9d"""},
    {"\x22""Windows-1251\x22""", "\xcf""\xf0""\xe8""\xe2""\xe5""\xf2""", "\xd0""\x9f""\xd1""\x80""\xd0""\xb8""\xd0""\xb2""\xd0""\xb5""\xd1""\x82"""},
    {"CP1252", "\x80""", "\xe2""\x82""\xac"""},
  };
  for (const CharsetCase &c : cases) {
    EXPECT_EQ(utf8(plainMessage(c.charset, c.encoded)), std::string(c.expected) + "\n")
        << c.charset;
  }
}

TEST(Charset, Utf16WithByteOrderMarkInBase64) {
  std::string message = plainMessage("utf-16", "//5IAGkAIAD8ACAArCANAAoAbABpAG4AZQAgAHQAdwBvAA==", "base64");
  EXPECT_EQ(utf8(message), "Hi \xc3\xbc \xe2\x82\xac\nline two\n");
}

TEST(Charset, QuotedPrintableIsDecodedBeforeConversion) {
  EXPECT_EQ(utf8(plainMessage("koi8-r", "=FA=C4=D2=C1=D7=D3=D4=D7=D5=CA=D4=C5, =\n=E2=D2=D5=CE=CF!",
                              "quoted-printable")),
            "\xd0\x97\xd0\xb4\xd1\x80\xd0\xb0\xd0\xb2\xd1\x81\xd1\x82\xd0\xb2\xd1\x83\xd0\xb9"
            "\xd1\x82\xd0\xb5, \xd0\x91\xd1\x80\xd1\x83\xd0\xbd\xd0\xbe!\n");
}

/* plainMessage with every line end CR LF. */
std::string crlfMessage(const std::string &charset, const std::string &body,
                        const std::string &encoding = "8bit") {
  std::string lf = plainMessage(charset, body, encoding), crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

/* In a CR LF document a lone CR ends its line and takes the next byte
 * along; for a host that asked for UTF-8, the whole character that byte
 * begins once converted, so that no run begins inside a character.  Every
 * run stays valid UTF-8, whichever way the text is shown: kept as it
 * stands, converted and listed by the conversion, converted where a lone
 * LF also ends a line, or converted through the platform. */
TEST(Charset, ALoneCrInACrLfDocumentTakesAWholeCharacter) {
  const struct {
    const char *name, *charset, *body, *expected;
  } cases[] = {
      {"UTF-8 kept", "utf-8", "a\r\xc3\xa9" "b", "a\nb\n"},
      {"UTF-8, three and four bytes", "utf-8", "\xe2\x82\xac\r\xe2\x82\xac" "b\r\xf0\x9f\x98\x80" "c",
       "\xe2\x82\xac\nb\nc\n"},
      {"UTF-8 invalid: its replacement character taken", "utf-8", "a\r\xa9" "b", "a\nb\n"},
      {"ISO-8859-1 listed", "iso-8859-1", "a\r\xe9" "b", "a\nb\n"},
      {"KOI8-R", "koi8-r", "\xfa\r\xfa\xfa", "\xd0\x97\n\xd0\x97\n"},
      {"with a lone LF", "iso-8859-1", "a\r\xe9" "b\nc", "a\nb\nc\n"},
      {"UTF-8 with a lone LF", "utf-8", "a\r\xc3\xa9" "b\nc", "a\nb\nc\n"},
      {"CR CR: the second taken along", "iso-8859-1", "a\r\r\xe9" "b", "a\n\xc3\xa9" "b\n"},
      {"ASCII taken along", "iso-8859-1", "a\rxb\xe9", "a\nb\xc3\xa9\n"},
      {"a converter's text", "iso-2022-jp", "a\r\x1b$B$\"\x1b(Bb", "a\nb\n"},
  };
  for (const auto &c : cases) {
    std::string output = convertAsking(crlfMessage(c.charset, c.body), MIME_CHARSET_TAG_UTF8);
    EXPECT_EQ(shownText(output), c.expected) << c.name;
    expectValidRuns(output);
  }
}

/* Quoted-printable text whose lines end in LF in a CR LF document: each
 * line end is decoded as the document's two-byte terminator, which must
 * fit (AddressSanitizer reports the stack otherwise). */
TEST(Charset, QuotedPrintableOfMixedLineEndsFits) {
  std::string body;
  for (int i = 0; i < 4000; ++i) body += "a\n";
  std::string message = "From: a@example.org\r\nMime-Version: 1.0\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n"
                        "Content-Transfer-Encoding: quoted-printable\r\n\r\n" + body;
  std::string shown = utf8(message);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 'a'), 4000);
}

TEST(Charset, NoKnownCharsetKeepsUtf8AndReadsTheRestAsWindows1252) {
  for (const char *charset : {"unknown-8bit", "x-unknown-thing", "\"\"", "utf-8//TRANSLIT"}) {
    EXPECT_EQ(utf8(plainMessage(charset, "caf\xc3\xa9\ncaf\xe9 \x80")),
              "caf\xc3\xa9\ncaf\xc3\xa9 \xe2\x82\xac\n")
        << charset;
  }
  /* No charset parameter, and no header block at all. */
  EXPECT_EQ(shownText(convertAsking("Subject: x\n\nna\xefve\n", MIME_CHARSET_TAG_UTF8)),
            "na\xc3\xafve\n");
}

TEST(Charset, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xef\xbf\xbd";
  EXPECT_EQ(utf8(plainMessage("utf-8", "a\xff" "b\xc3")), "a" + r + "b" + r + "\n");
  EXPECT_EQ(utf8(plainMessage("shift_jis", "\x81")), r + "\n");
  /* An escape that never returns to ASCII, and one that is not whole. */
  std::string output = convertAsking(plainMessage("iso-2022-jp", "\x1b$BF|K\\\n\x1b$"),
                                     MIME_CHARSET_TAG_UTF8);
  expectValidRuns(output);
}

/* A multi-byte sequence, or a stateful charset's escape, that the chunk
 * end cuts: the text reads the same at every cut. */
TEST(Charset, SequencesCutByTheChunkEndCarryOver) {
  struct Long {
    const char *charset;
    std::string unit, expected, encoding;
  };
  const std::string jp = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86"
                         "\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88";
  const Long cases[] = {
      {"utf-8", jp, jp, "8bit"},
      {"shift_jis", std::string("\x93""\xfa""\x96""{\x8c""\xea""\x82""\xcc""\x83""e\x83""L\x83""X\x83""g"), jp, "8bit"},
  };
  for (const Long &c : cases) {
    for (size_t pad = 0; pad < 4; ++pad) {
      std::string body(pad, 'x'), expected(pad, 'x');
      while (body.size() < 7000) body += c.unit, expected += c.expected;
      EXPECT_EQ(utf8(plainMessage(c.charset, body, c.encoding)), expected + "\n")
          << c.charset << " pad " << pad;
    }
  }
  /* ISO-2022-JP: one escape, then a line longer than a chunk in its set. */
  std::string jis = "\x1b""$BF|K\x5c""8l$N%F%-%9%H\x1b""(B";
  std::string inner = jis.substr(3, jis.size() - 6), body = "\x1b$B", expected;
  while (body.size() < 7000) body += inner, expected += jp;
  EXPECT_EQ(utf8(plainMessage("iso-2022-jp", body + "\x1b(B")), expected + "\n");
}

TEST(Charset, TheParameterMayStandOnAContinuationLine) {
  std::string message = "Mime-Version: 1.0\nContent-Type: text/plain;\n\tformat=flowed;"
                        " CHARSET=\"KOI8-R\"\n\n\xf0\xd2\xc9\n";
  EXPECT_EQ(utf8(message), "\xd0\x9f\xd1\x80\xd0\xb8\n");
}

TEST(Charset, EveryPartStartsAfresh) {
  std::string message =
      "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
      "Content-Type: text/plain; charset=iso-2022-jp\n\n\x1b$BF|\n--b\n"
      "Content-Type: text/plain; charset=\"ISO-8859-1\"\n\nF|\xe9\n--b\n"
      "Content-Type: text/plain\n\n\xe9t\xc3\xa9\n--b--\n";
  std::string text = utf8(message);
  EXPECT_NE(text.find("\xe6\x97\xa5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("F|\xc3\xa9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\xc3\xa9t\xc3\x83\xc2\xa9\n"), std::string::npos) << text;
}

/* A UTF-8 part after one in a single-byte charset: the earlier part's
 * table is not used for it, however its text is encoded. */
TEST(Charset, AUtf8PartAfterASingleByteOneIsUtf8) {
  struct Case {
    const char *encoding, *body;
  } cases[] = {{"8bit", "\xe2\x99\x9a"}, {"quoted-printable", "=E2=99=9A"}, {"base64", "4pma"}};
  for (const char *first : {"us-ascii", "iso-8859-1", "koi8-r"}) {
    for (const Case &c : cases) {
      std::string message = std::string("Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                                        "--b\nContent-Type: text/plain; charset=") +
                            first + "\n\nhello\n--b\nContent-Transfer-Encoding: " + c.encoding +
                            "\nContent-Type: text/plain; charset=UTF-8\n\n" + c.body + "\n--b--\n";
      std::string text = utf8(message);
      EXPECT_NE(text.find("\xe2\x99\x9a"), std::string::npos) << first << " " << c.encoding << "\n" << text;
    }
  }
}

TEST(Charset, HostsThatDoNotAskGetTheBytesAsTheyStand) {
  std::string message = plainMessage("koi8-r", "\xfa\xc4\xd2\xc1\xd7\xd3\xd4\xd7\xd5\xca");
  std::string plain = th::convert(message);
  for (const char *tag : {"", "MIMEUTF9", "mimeutf8", "MIMEUTF"}) {
    EXPECT_EQ(convertAsking(message, tag), plain) << tag;
  }
#if !defined(_WIN32)
  /* The ANSI code page is Windows's only. */
  EXPECT_EQ(convertAsking(message, std::string(MIME_CHARSET_TAG_ACP, 8)), plain);
#endif
  EXPECT_NE(convertAsking(message, MIME_CHARSET_TAG_UTF8), plain);
}

/* The worst growth: one-character grey header lines whose byte becomes
 * three UTF-8 bytes, and the same in shown text (as it stands, stopped by
 * 0x1A, quoted-printable, base64), in label names and in header words:
 * every call within the converted bound (the test host checks it), and
 * the worst of them close to it. */
TEST(Charset, OutputBoundHoldsForWorstInputs) {
  std::string greyLines, stops = "A: b\n\n", qp = plainMessage("x", "", "quoted-printable"),
                         base64 = plainMessage("x", "", "base64"), words, labels;
  for (int i = 0; i < 20000; ++i) greyLines += "\x80\n";
  for (int i = 0; i < 20000; ++i) stops += "\x80\x1A";
  for (int i = 0; i < 20000; ++i) qp += "=80\n";
  for (int i = 0; i < 20000; ++i) base64 += "gA2ADYAN\n"; /* "\x80\r" three times */
  for (int i = 0; i < 5000; ++i) words += "a: =?x?Q?=80?=\n";
  labels = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"\"\n\n";
  for (int i = 0; i < 2000; ++i)
    labels += "--\nContent-Type:mime/tiff;name*=''" + std::string(21, '\x80') + "\n\n";
  int32_t most = 0;
  for (const std::string &message : {greyLines, stops, qp, base64, words, labels}) {
    th::AskCharset ask(MIME_CHARSET_TAG_UTF8);
    th::Doc doc(message);
    doc.fillAll();
    for (const th::FillCall &call : doc.calls) most = std::max(most, call.outLen);
    expectValidRuns(doc.output());
  }
  EXPECT_GT(most, MIME_FILL_BUFFER_BOUND_CONVERTED * 85 / 100);
}

/* The vector check and the byte-by-byte one agree on every sequence, at
 * every position in a span long enough for the vector steps. */
/* The same text through iconv, line by line, for what the reader shows. */
std::string iconvToUtf8(const char *charset, const std::string &text) {
  iconv_t cd = iconv_open("UTF-8", charset);
  EXPECT_NE(cd, (iconv_t)-1);
  std::string out(text.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(text.data()), *o = &out[0];
  size_t inLeft = text.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

TEST(CharsetSingleByte, TheWideLoopGivesTheTablesBytes) {
  /* Long lines of ASCII and two-byte letters (the wide loop's words) with
   * now and then a character of three bytes (which leaves them to the
   * portable loop), at every offset against the 64-byte words. */
  const struct {
    const char *charset;
    unsigned char three; /* a byte whose character takes three UTF-8 bytes */
  } cases[] = {{"koi8-r", 0x80}, {"windows-1251", 0x88}, {"iso-8859-1", 0}, {"iso-8859-5", 0xF0}};
  for (const auto &k : cases) {
    std::string body;
    unsigned seed = 7;
    for (int line = 0; line < 200; ++line) {
      for (int i = 0; i < 70 + line % 61; ++i) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = seed >> 16;
        if (k.three != 0 && r % 97 == 0) body += (char)k.three;
        else if (r % 3 == 0) body += (char)('a' + r % 26);
        else body += (char)(0xC0 + r % 64);
      }
      body += "\n";
    }
    EXPECT_EQ(utf8(plainMessage(k.charset, body)), iconvToUtf8(k.charset, body) + "\n")
        << k.charset;
  }
}

/* The tokens after the message's header block and its separator. */
std::string bodyTokens(const std::string &output) {
  std::string error, list;
  bool body = false;
  using th::Tokens;
  for (const th::Token &t : th::parseTokens(output, &error)) {
    if (body && t.code == MIME_TK_BREAK) list += "BREAK\n";
    if (body && t.code == MIME_TK_TEXT) list += "TEXT " + th::listing(Tokens().text(t.text).bytes);
    if (t.code == MIME_TK_TEXT && t.text == std::string(60, '=')) body = true;
  }
  return list;
}

/* Text in a single-byte charset is converted run by run as the line rules
 * cut it: the same runs and breaks as its UTF-8 shown as it stands, with
 * run ends (0x1A, the terminator, a CR LF's CR taking the next byte) at
 * every offset against the 64-byte steps, characters of three bytes among
 * them, for both terminators.  One chunk each, so that both documents'
 * chunks end alike. */
TEST(CharsetSingleByte, RunsConvertedOneByOneAreTheConvertedTextsRuns) {
  const struct {
    const char *charset;
    unsigned char three;
  } cases[] = {{"koi8-r", 0x80}, {"windows-1251", 0x88}, {"iso-8859-5", 0xF0}};
  const char *pieces[] = {"\x1a", "\r", "\r\r", "\x1a\x1a", "\r\x1a", " ", "ab"};
  for (const auto &k : cases) {
    for (const char *eol : {"\n", "\r\n"}) {
      uint32_t seed = 99;
      for (int round = 0; round < 40; ++round) {
        std::string body;
        for (int line = 0; line < 12; ++line) {
          const int length = 1 + (int)((seed = seed * 1103515245u + 12345u) >> 16) % 150;
          for (int i = 0; i < length; ++i) {
            unsigned r = (seed = seed * 1103515245u + 12345u) >> 16;
            if (r % 23 == 0) body += pieces[r / 23 % 7];
            else if (r % 41 == 0) body += (char)k.three;
            else if (r % 2 == 0) body += (char)('a' + r % 26);
            else body += (char)(0xC0 + r % 64);
          }
          body += eol;
        }
        std::string head = std::string("Subject: t") + eol + "Mime-Version: 1.0" + eol +
                           "Content-Type: text/plain; charset=";
        std::string converted = iconvToUtf8(k.charset, body);
        std::string single = head + k.charset + eol + eol + body;
        std::string utf8 = head + "utf-8" + eol + eol + converted;
        ASSERT_LT(utf8.size(), 3073u);
        th::AskCharset ask(MIME_CHARSET_TAG_UTF8);
        EXPECT_EQ(bodyTokens(th::convert(single)), bodyTokens(th::convert(utf8)))
            << k.charset << " round " << round;
      }
    }
  }
}

TEST(CharsetUtf8, WholeCheckAgreesWithTheBytewiseOne) {
  const char *sequences[] = {
      "a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf",
      "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
      "\xf5\x80\x80\x80", "\xf8\x88\x80\x80\x80", "\x80", "\xbf", "\xc3", "\xe2\x82",
      "\xf0\x9f\x98", "\xff", "\xfe", "\xc3\xa9\xa9", "\xef\xbb\xbf",
      "\xe0\xa0\x80", "\xf0\x90\x80\x80"};
  for (const char *seq : sequences) {
    for (size_t at = 0; at < 100; ++at) {
      for (const std::string &filler : {std::string("x"), std::string("\xd0\x96")}) {
        std::string text;
        while (text.size() < at) text += filler;
        text += seq;
        while (text.size() < 140) text += filler;
        for (size_t n : {text.size(), at + strlen(seq)}) {
          int cut = 0;
          const unsigned char *b = reinterpret_cast<const unsigned char *>(text.data());
          bool valid = mimeUtf8ValidPrefix(b, n, &cut) == n;
          EXPECT_EQ(mimeUtf8Whole(b, n), (int)valid) << th::listing(text) << " at " << at;
        }
      }
    }
  }
}

TEST(CharsetNames, AliasesAndPlainNames) {
  char scratch[MIME_CHARSET_NAME_MAX + 1];
  struct Name {
    const char *parameter, *name;
    uint32_t codePage;
  } names[] = {
      /* The labels browsers and mail clients read: ASCII and Latin-1 as
       * windows-1252, Latin-5 as windows-1254, Thai as windows-874,
       * Shift_JIS as windows-31j. */
      {"LATIN1", "CP1252", 1252},           {"iso-8859-1", "WINDOWS-1252", 1252},
      {"us-ascii", "CP1252", 1252},         {"ISO_8859-9:1989", "WINDOWS-1254", 1254},
      {"tis-620", "CP874", 874},            {"iso-8859-11", "CP874", 874},
      {"x-sjis", "CP932", 932},             {"shift_jis", "CP932", 932},
      {"iso8859-15", "ISO-8859-15", 28605}, {"ISO_8859-2:1987", "ISO-8859-2", 28592},
      {"iso-8859-8-i", "ISO-8859-8", 28598}, {"cp1251", "WINDOWS-1251", 1251},
      {"gb2312", "GBK", 936},               {"ks_c_5601-1987", "CP949", 949},
      /* Names the table keeps beside them, and RFC 2231's language. */
      {"x-mac-cyrillic", "MAC-CYRILLIC", 10007}, {"UTF-7", "UTF-7", 65000},
      {"utf-8*en", "UTF-8", 65001},         {"unknown-8bit", nullptr, 0},
      {"", nullptr, 0},                     {"utf-8//translit", nullptr, 0},
      {"ibm1047", "ibm1047", 0},
  };
  for (const Name &n : names) {
    MimeCharsetName found = mimeCharsetLookup(n.parameter, scratch, sizeof scratch);
    EXPECT_EQ(found.name ? std::string(found.name) : "(none)", n.name ? n.name : "(none)")
        << n.parameter;
    EXPECT_EQ(found.codePage, n.codePage) << n.parameter;
  }
}

/* The message's grey header lines, one string each. */
std::vector<std::string> greyLines(const std::string &output) {
  std::string error;
  std::vector<std::string> lines;
  bool grey = false;
  for (const th::Token &t : th::parseTokens(output, &error)) {
    if (t.code == MIME_TK_COLOR) grey = t.value == 0x808080;
    if (t.code == MIME_TK_TEXT && grey) lines.push_back(t.text);
  }
  return lines;
}

TEST(HeaderWords, EncodedWordsAreDecodedAndConverted) {
  const std::string e = "\xc3\xa9";
  struct Line {
    std::string line, expected;
  } lines[] = {
      {"Subject: =?UTF-8?Q?Caf=C3=A9?=", "Subject: Caf" + e},
      {"Subject: =?iso-8859-1?q?caf=E9_cr=E8me?=", "Subject: caf" + e + " cr\xc3\xa8me"},
      /* Adjacent words: the blanks between them go. */
      {"Subject: =?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=\t=?utf-8?Q?=C3=A9?=", "Subject: " + e + e + e},
      /* A character split between two words. */
      {"Subject: =?UTF-8?B?w6nD?=  =?UTF-8?B?qQ==?=", "Subject: " + e + e},
      {"Subject: =?koi8-r?B?8NLJ18XU?= world",
       "Subject: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 world"},
      {"Subject: =?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=", "Subject: \xe6\x97\xa5\xe6\x9c\xac"},
      {"Subject: a =?UTF-8*en?Q?b?= c", "Subject: a b c"},
      /* Not words: text as written. */
      {"Subject: =?UTF-8?B?w6k?=", "Subject: =?UTF-8?B?w6k?="},
      {"Subject: =?UTF-8?B?w6k=w6k=?=", "Subject: =?UTF-8?B?w6k=w6k=?="},
      {"Subject: =?UTF-8?X?abc?=", "Subject: =?UTF-8?X?abc?="},
      {"Subject: =?UTF-8?Q?open", "Subject: =?UTF-8?Q?open"},
      {"Subject: =??Q?x?=", "Subject: =??Q?x?="},
      /* Eight-bit bytes inside a word: in the word's charset. */
      {"Subject: =?iso-8859-1?Q?J\xfcrgen_Fr\xf6sche?=", "Subject: J\xc3\xbcrgen Fr\xc3\xb6sche"},
      {"Subject: =?utf-8?q?caf" + e + "?= =?utf-8?q?_au_lait?=", "Subject: caf" + e + " au lait"},
      {"Subject: =?UTF-8?B?w6\xe9k=?=", "Subject: =?UTF-8?B?w6" + e + "k=?="},
      /* Unknown charsets, and raw bytes: UTF-8 where valid, else windows-1252. */
      {"Subject: =?x-nothing?Q?caf=E9?=", "Subject: caf" + e},
      {"Subject: caf\xe9 \x80", "Subject: caf" + e + " \xe2\x82\xac"},
      {"Subject: caf" + e, "Subject: caf" + e},
  };
  for (const Line &l : lines) {
    std::vector<std::string> grey =
        greyLines(convertAsking(l.line + "\n\nbody\n", MIME_CHARSET_TAG_UTF8));
    ASSERT_FALSE(grey.empty()) << l.line;
    EXPECT_EQ(grey[0], l.expected) << l.line;
  }
}

/* A header folded between two words, as encoders fold at 76 characters:
 * each line is its own run, its words decoded on their own. */
TEST(HeaderWords, FoldedLinesAreDecodedLineByLine) {
  /* A fold between two encoded words is the blank between adjacent words:
   * dropped, so the next line begins with the word's text.  A fold in
   * front of plain text stays. */
  std::string output = convertAsking(
      "Subject: =?UTF-8?Q?Caf=C3=A9_au?=\n =?UTF-8?Q?_lait?=\n plain\n\nbody\n",
      MIME_CHARSET_TAG_UTF8);
  std::vector<std::string> grey = greyLines(output);
  ASSERT_EQ(grey.size(), 3u);
  EXPECT_EQ(grey[0], "Subject: Caf\xc3\xa9 au");
  EXPECT_EQ(grey[1], " lait");
  EXPECT_EQ(grey[2], " plain");
}

/* A character split between words on two lines of a field is joined;
 * one that no word ends is U+FFFD, and a new field takes nothing of it. */
TEST(HeaderWords, ACharacterSplitOverAFoldIsJoined) {
  std::vector<std::string> grey = greyLines(convertAsking(
      "Subject: =?UTF-8?Q?caf=C3?=\n =?UTF-8?Q?=A9_au_lait?=\nTo: =?UTF-8?Q?x=C3?=\n"
      "From: me\n\nbody\n",
      MIME_CHARSET_TAG_UTF8));
  ASSERT_EQ(grey.size(), 4u);
  EXPECT_EQ(grey[0], "Subject: caf");
  EXPECT_EQ(grey[1], "\xc3\xa9 au lait");
  EXPECT_EQ(grey[2], "To: x\xef\xbf\xbd");
  EXPECT_EQ(grey[3], "From: me");
}

/* A continuation line that decodes to nothing writes no grey and black
 * pair with no run between: the field's lines keep their form. */
TEST(HeaderWords, ALineThatDecodesToNothingWritesNoColourPair) {
  std::string output = convertAsking(
      "Subject: =?UTF-8?Q?Caf=C3=A9?=\n =?UTF-8?B?" "?=\n =?UTF-8?Q?_au_lait?=\n\nbody\n",
      MIME_CHARSET_TAG_UTF8);
  std::string error;
  std::vector<th::Token> tokens = th::parseTokens(output, &error);
  for (size_t i = 1; i < tokens.size(); ++i)
    EXPECT_FALSE(tokens[i].code == MIME_TK_COLOR && tokens[i - 1].code == MIME_TK_COLOR) << i;
  std::vector<std::string> grey = greyLines(output);
  ASSERT_EQ(grey.size(), 2u);
  EXPECT_EQ(grey[0], "Subject: Caf\xc3\xa9");
  EXPECT_EQ(grey[1], " au lait");
}

TEST(HeaderWords, ManyWordsOnOneLine) {
  std::string line = "Subject:", expected = "Subject: ";
  for (int i = 0; i < 100; ++i) line += " =?UTF-8?Q?=C3=A9?=", expected += "\xc3\xa9";
  std::string bad = "Subject:";
  for (int i = 0; i < 100; ++i) bad += " =?UTF-8?B?!!!?=";
  std::string output = convertAsking(line + "\n" + bad + "\n\nbody\n", MIME_CHARSET_TAG_UTF8);
  std::vector<std::string> grey = greyLines(output);
  ASSERT_EQ(grey.size(), 2u);
  EXPECT_EQ(grey[0], expected);
  EXPECT_EQ(grey[1], bad);
}

TEST(HeaderWords, ForwardedBlocksAreDecodedToo) {
  std::string message =
      "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n--b\n"
      "Content-Type: message/rfc822\n\nSubject: =?UTF-8?Q?Caf=C3=A9?=\n\nbody\n--b--\n";
  std::string text = shownText(convertAsking(message, MIME_CHARSET_TAG_UTF8));
  EXPECT_NE(text.find("Subject: Caf\xc3\xa9\n"), std::string::npos) << text;
}

/* The charset parameter as senders write it: blanks around its "=" and
 * inside its quotes, and RFC 2231's form. */
TEST(CharsetParameter, SpelledWithBlanksQuotesOrRfc2231) {
  const std::string privet = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n";
  for (const char *written : {"charset=koi8-r", "charset=\" koi8-r \"", "charset=\"koi8-r\t\"",
                              "charset= koi8-r", "charset = koi8-r", "charset*=us-ascii''koi8-r",
                              "charset*=''%6B%6F%69%38-r"}) {
    std::string message = "Mime-Version: 1.0\nContent-Type: text/plain; " + std::string(written) +
                          "\n\n\xf0\xd2\xc9\xd7\xc5\xd4\n";
    EXPECT_EQ(utf8(message), privet) << written;
  }
}

/* Converters that hold a character back give it up at the end of every
 * word and part; a bad UTF-7 shift costs one U+FFFD, and so does a pair an
 * ISO-2022 set lacks; x-mac-cyrillic is known. */
TEST(Charset, HeldCharactersBadSequencesAndMacCyrillic) {
  std::vector<std::string> grey = greyLines(
      convertAsking("Subject: =?windows-1258?Q?Vi=EA=F2t?=\n\nbody\n", MIME_CHARSET_TAG_UTF8));
  ASSERT_FALSE(grey.empty());
  EXPECT_EQ(grey[0], "Subject: Vi\xe1\xbb\x87t");
  EXPECT_EQ(utf8("Mime-Version: 1.0\nContent-Type: text/plain; charset=windows-1258\n\n"
                 "soir\xe9" "e"),
            "soir\xc3\xa9" "e");
  EXPECT_EQ(utf8(plainMessage("utf-7", "+2D3-\nline one\nline two")),
            "\xef\xbf\xbd\nline one\nline two\n");
  /* JIS X 0208's row 13 (NEC's additions) is not in ISO-2022-JP. */
  const std::string zhd = "\xd0\x96\xd0\x94\xef\xbf\xbd" "41";
  EXPECT_EQ(utf8(plainMessage("iso-2022-jp", "\x1b$B'('%-b\x1b(B41")), zhd + "\n");
  grey = greyLines(convertAsking(
      "Subject: =?iso-2022-jp?B?GyRCJygnJS1iGyhCNDE=?=\n\nbody\n", MIME_CHARSET_TAG_UTF8));
  ASSERT_FALSE(grey.empty());
  EXPECT_EQ(grey[0], "Subject: " + zhd);
  const std::string mac = "\x8f\xf0\xe8\xe2\xe5\xf2";
  EXPECT_EQ(utf8(plainMessage("x-mac-cyrillic", mac)), iconvToUtf8("MAC-CYRILLIC", mac) + "\n");
}

/* A context keeps one converter per charset, whatever the number of
 * words, parts and documents it reads, and closes them when it is freed. */
TEST(CharsetConverters, OnePerCharsetForTheContext) {
  std::string message = "Mime-Version: 1.0\nSubject:";
  for (int i = 0; i < 30; ++i) message += " =?koi8-r?B?8NLJ18XU?=";
  message += "\nContent-Type: multipart/mixed; boundary=b\n\n";
  for (const char *charset : {"koi8-r", "KOI8-R", "iso-2022-jp", "koi8-r"})
    message += "--b\nContent-Type: text/plain; charset=" + std::string(charset) +
               "\n\n\xf0\xd2\xc9\n";
  message += "--b--\n";
  const int32_t opens = mimePlatformHooks.converterOpens;
  const int32_t live = mimePlatformHooks.liveConverters;
  {
    th::AskCharset ask(MIME_CHARSET_TAG_UTF8);
    th::Doc doc(message);
    doc.fillAll();
    EXPECT_EQ(mimePlatformHooks.converterOpens - opens, 2); /* KOI8-R, ISO-2022-JP */
    EXPECT_EQ(mimePlatformHooks.liveConverters - live, 2);
    const std::string first = shownText(doc.output());
    EXPECT_NE(first.find("\xd0\x9f\xd1\x80\xd0\xb8\n"), std::string::npos);
    /* The same document again on the same context: nothing opened, the
     * same text. */
    doc.stream.data = message;
    doc.stream.pos = 0;
    doc.calls.clear();
    ASSERT_EQ(mimeInitDoc(doc.handle, 0, (int32_t)message.size(), doc.stream.get()), 1);
    doc.fillAll();
    EXPECT_EQ(mimePlatformHooks.converterOpens - opens, 2);
    EXPECT_EQ(shownText(doc.output()), first);
  }
  EXPECT_EQ(mimePlatformHooks.liveConverters, live);
}

/* The name run of each label (the run after " : "). */
std::vector<std::string> labelNames(const std::string &output) {
  std::string error;
  std::vector<std::string> names;
  bool next = false;
  for (const th::Token &t : th::parseTokens(output, &error)) {
    if (t.code != MIME_TK_TEXT) continue;
    if (next) names.push_back(t.text);
    next = t.text == MIME_LABEL_NAME;
  }
  return names;
}

TEST(LabelNames, DecodedConvertedAndCutAtACharacter) {
  const std::string e = "\xc3\xa9", forty = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\xc3\xa9";
    return s;
  }();
  struct Name {
    std::string fields, expected;
  } names[] = {
      {"Content-Type: application/pdf; name=\"=?UTF-8?Q?r=C3=A9sum=C3=A9.pdf?=\"",
       "r" + e + "sum" + e + ".pdf"},
      {"Content-Type: application/pdf\nContent-Disposition: attachment;\n"
       " filename*=UTF-8''%E2%82%AC%20rates.pdf",
       "\xe2\x82\xac rates.pdf"},
      {"Content-Type: application/pdf\nContent-Disposition: attachment;\n"
       " filename*0*=iso-8859-1'fr'caf%E9; filename*1=\".pdf\"",
       "caf" + e + ".pdf"},
      {"Content-Type: application/pdf\nContent-Disposition: attachment;\n"
       " filename*1=\"name.txt\"; filename*0=\"long\"",
       "longname.txt"},
      {"Content-Type: application/pdf; name=\"caf\xe9.txt\"", "caf" + e + ".txt"},
      {"Content-Type: application/pdf; name=\"" + forty + "\"", forty.substr(0, 62)},
      {"Content-Type: application/pdf; name*=koi8-r''%F0%D2%C9", "\xd0\x9f\xd1\x80\xd0\xb8"},
      /* The header's fold is no part of the name. */
      {"Content-Type: application/pdf; name=\"r" + e + "sum\n " + e + ".pdf\"",
       "r" + e + "sum" + e + ".pdf"},
      {"Content-Type: application/pdf; name=\"=?UTF-8?B?w6k=?=\r\n =?UTF-8?B?w6k=?=.tx\r\n\tt\"",
       e + e + ".txt"},
      {"Content-Type: application/pdf; name=\"=?windows-1258?Q?soir=E9e?=\"",
       "soir" + e + "e"},
  };
  for (const Name &n : names) {
    std::string message = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                          "--b\n" + n.fields + "\nContent-Transfer-Encoding: base64\n\n"
                          "QUJD\n--b--\n";
    std::vector<std::string> found = labelNames(convertAsking(message, MIME_CHARSET_TAG_UTF8));
    ASSERT_EQ(found.size(), 1u) << n.fields;
    EXPECT_EQ(found[0], n.expected) << n.fields;
  }
}

} // namespace
