/*
 * Conversion: the chunk reader, the token writers and emitters, the header
 * and uuencode recognisers one by one, then whole messages through the
 * public entry points.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "input/chunk.h"
#include "input/lineend.h"
#include "live.h"
#include "mime/boundary.h"
#include "mime/mime.h"
#include "platform/platform.h"
#include "reader/context.h"
#include "scan/find.h"
#include "scan/stops.h"
#include "testhost.h"
#include "tokens/text.h"
#include "tokens/writer.h"

namespace {

using th::Tokens;

/* A context whose chunk holds text, with the terminator already known. */
struct Ctx {
  // Value-initialised, so a test starts at level 0 with an empty delimiter, partHeader 0 and the
  // states at 0, and sets only the fields its case depends on.
  MimeContext c{};
  // eol must be a string of one or two characters: eol[1] is read in either case and is the NUL
  // for a one-byte terminator, while eolLen tells the two apart. The hotspot style and cursor get
  // distinct values, 255 and 0x99, that the token and label checks look for.
  explicit Ctx(const std::string &text = {}, const char *eol = "\n") {
    c.eol[0] = eol[0];
    c.eol[1] = eol[1];
    c.eolLen = (int32_t)strlen(eol);
    c.hotspotStyle = 255;
    c.hotspotCursor = 0x99;
    set(text);
  }
  // Clears the whole chunk first, so that a shorter text leaves no bytes of the one before and is
  // followed by a NUL. Text over 3073 bytes, the most that one chunk read takes, is cut without
  // notice.
  void set(const std::string &text) {
    memset(c.chunk, 0, sizeof c.chunk);
    memcpy(c.chunk, text.data(), text.size() < 3073 ? text.size() : 3073);
  }
  const char *at(size_t i) { return c.chunk + i; }
  size_t pos(const char *p) { return (size_t)(p - c.chunk); }
};

/* The readable listing of tokens an operation writes. */
template <class F> std::string written(Ctx &x, F write) {
  // Sized by the bound for one fill call, so that the output of a single operation fits. Only the
  // bytes up to where write left the output pointer are listed.
  std::string buffer(MIME_FILL_BUFFER_BOUND, '\0');
  unsigned char *start = reinterpret_cast<unsigned char *>(&buffer[0]);
  unsigned char *out = start;
  write(&x.c, &out);
  return th::listing(buffer.substr(0, (size_t)(out - start)));
}

std::string L(const Tokens &t) { return th::listing(t.bytes); }

/* ---- Token writers ------------------------------------------------------ */

TEST(Tokens, PrologueIsExactlyNinetyThreeBytes) {
  Ctx x;
  for (int32_t &m : x.c.margins) m = 1440;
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
  static const std::string kRun(40, 'r');
  struct Case {
    const char *name;
    Write write;
    // The literals are split in front of abc and ATTACHMENT because a, b, c and A are hexadecimal
    // digits and would be taken into the \x00 escape before them. The x and xyz rows need no
    // split.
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
    std::string buffer(64, '\xA5');
    unsigned char *start = reinterpret_cast<unsigned char *>(&buffer[0]), *out = start;
    k.write(&x.c, &out);
    EXPECT_EQ(buffer.substr(0, (size_t)(out - start)), k.bytes) << k.name;
    EXPECT_EQ(buffer[(size_t)(out - start)], '\xA5') << k.name << ": wrote past its token";
  }
}

/* ---- Text emitter ------------------------------------------------------- */

struct EmitCase {
  const char *name;
  std::string text;
  const char *eol;
  int header; /* inHeaderBlock */
  int show;   /* showText */
  // 1 when the emitter stopped at the separator because the message is hidden, 0 when it went
  // through the whole span.
  int result;
  std::string expected;
  // Stays 1 only while the span ends inside the header. Once an empty run has written the
  // separator it is 0, as for "A: b\n", where the span ends right after the terminator.
  int headerAfter;
};

// A run is the text up to the next line end or 0x1A. In the header an empty run means its end: "A:
// b\n\nbody" gives a grey run and a break, then the separator, the empty line's break and body as
// plain text; with show 0 it returns 1 right after the separator. In CR LF text a CR is taken as
// the whole two-byte terminator, so "ab\rcd\r\n" loses its c and gives ab, break, d, break.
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
    x.c.inHeaderBlock = k.header;
    x.c.showText = k.show;
    int result = -1;
    std::string got = written(x, [&](MimeContext *c, unsigned char **o) {
      result = mimeEmitText(c, o, x.at(0), x.at(k.text.size()));
    });
    EXPECT_EQ(got, k.expected) << k.name;
    EXPECT_EQ(result, k.result) << k.name;
    EXPECT_EQ(x.c.inHeaderBlock, k.headerAfter) << k.name;
  }
}

/* ---- Attachment label --------------------------------------------------- */

struct LabelCase {
  const char *name;
  std::string chunk;
  // entryCount is the number of rows before this one. It is written as the hotspot's id, and the
  // label shows it plus one: 2 gives id 2 and the text "3 ". delimiterLen goes into the current
  // level and is 0 in the two uuencode rows.
  int32_t type, encoding, delimiterLen, entryCount;
  int uuBlock; /* the row is for a uuencoded block */
  std::string runs; /* the text runs between the hotspot tokens, joined by | */
};

// Checks the frame of a label, then returns what lies in it. The tokens must be a break, the
// hotspot's begin, the text runs, the hotspot's end and a break, so four is the least. The
// hotspot's value comes back through id; its style and cursor must be those that Ctx set.
std::string labelRuns(const std::string &bytes, uint32_t *id) {
  std::string error, runs;
  std::vector<th::Token> tokens = th::parseTokens(bytes, &error);
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_GE(tokens.size(), 4u);
  EXPECT_EQ(tokens.front().code, MIME_TK_BREAK);
  EXPECT_EQ(tokens[1].code, MIME_TK_HOTSPOT);
  EXPECT_EQ(tokens.back().code, MIME_TK_BREAK);
  *id = tokens[1].value;
  EXPECT_EQ(tokens[1].style, 255u);
  EXPECT_EQ(tokens[1].cursor, 0x99u);
  // Starts after the break and the hotspot's begin and leaves out the last two tokens. Runs are
  // joined by a bar, so an empty name shows as two bars in a row.
  for (size_t i = 2; i + 2 < tokens.size(); ++i)
    runs += (runs.empty() ? "" : "|") + tokens[i].text;
  return runs;
}

// The name rules in the rows: a quoted name runs to its closing quote and is cut to 63 characters;
// an unquoted one ends with its line, without the trailing blank; a name with an opening quote
// only is not shown, and neither is an html part's. "name=a \nX: \"far\"" gives a, so quotes on
// the next line have no effect. Encoding 99 has no text, and its run is left out altogether.
TEST(EmitAttachment, Cases) {
  const std::string name70(70, 'n');
  const LabelCase cases[] = {
      {"quoted name, base64 octet-stream",
       "Content-Type: application/octet-stream; name=\"a.bin\"\n", PT_OCTET, ENC_BASE64, 4, 0, 0,
       "ATTACHMENT |1 | : |a.bin| ( |application/octet-stream|; encoding in |base64| ) "},
      {"no name", "Content-Type: mime/tiff\n", PT_TIFF, ENC_NONE, 4, 2, 0,
       "ATTACHMENT |3 | ( |mime/tiff|; encoding in |Unknown| ) "},
      {"html never shows a name", "Content-Type: text/html; name=\"x\"\n", PT_HTML, ENC_QP, 4, 0, 0,
       "ATTACHMENT |1 | ( |text/html|; encoding in |quoted-printable| ) "},
      {"binhex has no encoding clause", "Content-Type: application/mac-binhex40\n", PT_BINHEX, ENC_7BIT, 4, 0, 0, "ATTACHMENT |1 | ( |application/mac-binhex40 )"},
      {"uuencoded", "\nbegin 644 name\"x\"\n", PT_OCTET, ENC_BASE64, 0, 4, 1,
       "ATTACHMENT |5 |-- encoding is UUENCODED"},
      {"uuencode mode, the message's own body: its type and name",
       "Content-Type: application/octet-stream; name=\"shot.bin\"\n", PT_OCTET, ENC_NONE, 0, 0,
       0, "ATTACHMENT |1 | : |shot.bin| ( |application/octet-stream|; encoding in |Unknown| ) "},
      {"unquoted name ends with its line", "Content-Type: text/plain; name=a \nX: \"far\"\n",
       PT_TEXT, ENC_8BIT, 4, 0, 0, "ATTACHMENT |1 | : |a| ( |plain/text|; encoding in |8bit| ) "},
      {"one quote after name: no name", "Content-Type: text/plain; filename=\"a\n", PT_TEXT, ENC_7BIT, 4, 0, 0, "ATTACHMENT |1 | ( |plain/text|; encoding in |7bit| ) "},
      {"name cut to 63", "Content-Type: text/plain; name=\"" + name70 + "\"\n", PT_TEXT, ENC_8BIT, 4, 0, 0,
       "ATTACHMENT |1 | : |" + std::string(63, 'n') + "| ( |plain/text|; encoding in |8bit| ) "},
      {"empty name", "Content-Type: text/plain; name=\"\"\n", PT_TEXT, 99, 4, 0, 0,
       "ATTACHMENT |1 | : || ( |plain/text|; encoding in | ) "},
  };
  for (const LabelCase &k : cases) {
    Ctx x(k.chunk);
    x.c.partType = k.type;
    x.c.partEncoding = k.encoding;
    x.c.levels[x.c.level].delimiterLen = k.delimiterLen;
    x.c.entryCount = k.entryCount;
    std::string buffer(4096, '\0');
    unsigned char *out = reinterpret_cast<unsigned char *>(&buffer[0]);
    mimeEmitAttachment(&x.c, &out, k.uuBlock);
    uint32_t id = 0;
    std::string runs = labelRuns(
        buffer.substr(0, (size_t)(out - reinterpret_cast<unsigned char *>(&buffer[0]))), &id);
    EXPECT_EQ(runs, k.runs) << k.name;
    EXPECT_EQ(id, (uint32_t)k.entryCount) << k.name;
  }
}

TEST(EmitAttachment, NameSearchStaysInThePartsBlockAndInTheText) {
  /* A part without a name never shows the next part's name. */
  Ctx x("Content-Type: mime/tiff\n\n--b\nContent-Type: x; name=\"next.txt\"\n");
  x.c.partType = PT_TIFF;
  x.c.levels[x.c.level].delimiterLen = 3;
  uint32_t id;
  std::string buffer(4096, '\0');
  unsigned char *out = reinterpret_cast<unsigned char *>(&buffer[0]);
  mimeEmitAttachment(&x.c, &out, 0);
  EXPECT_EQ(labelRuns(buffer.substr(0, (size_t)(out - (unsigned char *)&buffer[0])), &id),
            "ATTACHMENT |1 | ( |mime/tiff|; encoding in |Unknown| ) ");
  /* A line kept from an earlier chunk past this chunk's text finds nothing,
   * not even a name lying beyond the NUL. */
  Ctx stale("short\n");
  memcpy(stale.c.chunk + 100, "name=\"ghost\"", 12);
  // The text "short\n" ends with the NUL at 6, so 50 lies beyond it, with the planted name further
  // on at 100. The search has to notice that its start is already past the text.
  stale.c.partHeader = 50;
  stale.c.partType = PT_TIFF;
  stale.c.levels[stale.c.level].delimiterLen = 3;
  out = reinterpret_cast<unsigned char *>(&buffer[0]);
  mimeEmitAttachment(&stale.c, &out, 0);
  EXPECT_EQ(labelRuns(buffer.substr(0, (size_t)(out - (unsigned char *)&buffer[0])), &id),
            "ATTACHMENT |1 | ( |mime/tiff|; encoding in |Unknown| ) ");
}

/* ---- Header block parser ------------------------------------------------ */

struct HeaderCase {
  const char *name;
  std::string block;
  // mimeState as the rows show it: 0 with none of the MIME headers, 2 with content headers alone,
  // 3 when Mime-Version comes before Content-Type and 1 when it comes after. The parser starts
  // show at 1 and drops it to 0 for an attachment or a hidden type; a later text/plain does not
  // raise it again.
  int32_t type, encoding, show, mimeState;
  std::string delimiter; /* "" = unchanged (empty) */
  size_t cursorAfter;    /* END: the block's end */
};
// No block has this offset, so it can stand for the block's end and spares the rows a count; the
// loop replaces it by the block's size.
constexpr size_t END = std::string::npos - 1;

// The cursor ends past the empty line that closes the block: "Content-Type: text/plain" is 24
// bytes, and its terminator and the empty line's make 26. An empty line right at the start does
// not close the block, so "\nA: b\n\nrest" gives 7. A boundary becomes the delimiter with two
// dashes in front and at most 125 characters of its own, 127 together.
TEST(ParseHeaders, Cases) {
  const std::string longBoundary(200, 'b');
  const HeaderCase cases[] = {
      {"plain text", "Content-Type: text/plain\n\nbody", PT_TEXT, ENC_NONE, 1, 2, "", 26},
      {"Mime-Version then Content-Type", "Mime-Version: 1.0\nContent-Type: text/plain\n\n",
       PT_TEXT, ENC_NONE, 1, 3, "", END},
      {"Content-Type then Mime-Version", "Content-Type: text/plain\nMIME-VERSION: 1.0\n\n",
       PT_TEXT, ENC_NONE, 1, 1, "", END},
      {"lower-case name, capital value", "content-type: TEXT/PLAIN\n\n", PT_TEXT, ENC_NONE, 1, 2,
       "", END},
      {"text/plane", "Content-Type: text/plane\n\n", PT_TEXT, ENC_NONE, 1, 2, "", END},
      {"base64 text is shown, decoded",
       "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\n", PT_TEXT, ENC_BASE64, 1,
       2, "", END},
      {"Base64 in capitals", "Content-Type: text/plain\nContent-Transfer-Encoding: BASE64\n\n",
       PT_TEXT, ENC_BASE64, 1, 2, "", END},
      {"base64 html stays hidden", "Content-Type: text/html\nContent-Transfer-Encoding: base64\n\n",
       PT_HTML, ENC_BASE64, 0, 2, "", END},
      {"a later text/plain does not show it again",
       "Content-Disposition: attachment\nContent-Type:\ttext/plain\n\n", PT_TEXT, ENC_NONE, 0,
       2, "", END},
      {"octet-stream 7bit", "Content-Type: application/octet-stream\nContent-Transfer-Encoding: 7bit\n\n",
       PT_OCTET, ENC_7BIT, 0, 2, "", END},
      {"quot prefix", "Content-Transfer-Encoding: QUOTable\nContent-Type: Text/HTML\n\n",
       PT_HTML, ENC_QP, 0, 2, "", END},
      {"other type is listed", "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\n",
       PT_OTHER, ENC_BASE64, 0, 2, "", END},
      {"multipart/related is a container", "Content-Type: multipart/related; boundary=\"x\"\n\n",
       PT_TEXT, ENC_NONE, 1, 2, "--x", END},
      {"multipart boundary", "Content-Type: multipart/mixed; boundary=\"XY\"\n\n", PT_TEXT,
       ENC_NONE, 1, 2, "--XY", END},
      {"folded boundary",
       "Content-Type: multipart/alternatives;\n\tboundary=\"q\"\n\n", PT_TEXT, ENC_NONE, 1, 2,
       "--q", END},
      {"empty boundary", "Content-Type: multipart/mixed; boundary=\"\"\n\n", PT_TEXT,
       ENC_NONE, 1, 2, "--", END},
      {"multipart without a boundary", "Content-Type: multipart/mixed", PT_TEXT, ENC_NONE, 1, 2,
       "", END},
      {"boundary cut to 125",
       "Content-Type: multipart/mixed; boundary=\"" + longBoundary + "\"\n\n", PT_TEXT,
       ENC_NONE, 1, 2, "--" + std::string(125, 'b'), END},
      {"unterminated boundary ends at the text end",
       "Content-Type: multipart/mixed; boundary=\"abc", PT_TEXT, ENC_NONE, 1, 2, "--abc", END},
      {"block cut by the chunk end", "Content-Type: mime/tiff\nX: y", PT_TIFF, ENC_NONE, 0, 2,
       "", END},
      {"delimiter line then empty line", "--b\n\nrest", PT_TEXT, ENC_NONE, 1, 0, "", 5},
      {"first line empty is a header line", "\nA: b\n\nrest", PT_TEXT, ENC_NONE, 1, 0, "", 7},
      {"indented name never matches", " Content-Type: mime/tiff\n\n", PT_TEXT, ENC_NONE, 1, 0,
       "", END},
  };
  for (const HeaderCase &k : cases) {
    Ctx x(k.block);
    const char *cursor = x.at(0);
    mimeParseHeaders(&x.c, &cursor);
    EXPECT_EQ(x.c.partType, k.type) << k.name;
    EXPECT_EQ(x.c.showText, k.show) << k.name;
    EXPECT_EQ(x.c.partEncoding, k.encoding) << k.name;
    EXPECT_EQ(x.c.mimeState, k.mimeState) << k.name;
    EXPECT_EQ(std::string(x.c.levels[x.c.level].delimiter), k.delimiter) << k.name;
    if (!k.delimiter.empty()) {
      EXPECT_EQ(x.c.levels[x.c.level].delimiterLen, (int32_t)k.delimiter.size()) << k.name;
    }
    size_t want = k.cursorAfter == END ? k.block.size() : k.cursorAfter;
    EXPECT_EQ(x.pos(cursor), want) << k.name;
  }
}

TEST(ParseHeaders, NeverLooksPastTheNul) {
  /* CR LF text whose last byte before the NUL is a CR: the skip stops on
   * the NUL, and what lies beyond it is never read. */
  Ctx x("Content-Type: mime/tiff\r", "\r\n");
  // The text is 24 bytes with its CR at 23, so the NUL is at 24 and the planted bytes start at 25.
  // A skip over both bytes of a CR LF would land on 25 and go on into a Mime-Version line.
  memcpy(x.c.chunk + 25, "\nMime-Version: 1\r\n\r\n", 20);
  const char *cursor = x.at(0);
  mimeParseHeaders(&x.c, &cursor);
  EXPECT_EQ(x.pos(cursor), 24u);
  // 2 means that content headers alone were seen; reading the Mime-Version beyond the NUL would
  // have made it 1.
  EXPECT_EQ(x.c.mimeState, 2);
  EXPECT_EQ(x.c.partHeader, 0);
}

/* ---- Uuencode recogniser ------------------------------------------------ */

TEST(CheckUuLine, BeginLines) {
  const struct {
    const char *line;
    int accepted;
  } cases[] = {
      {"\nbegin 644 a.txt\nM\n", 1}, {"\nbegin 0644 a\n", 1}, {"\nbegin \t 755\tx\n", 1},
      {"\nbegin 64 a\n", 0},         {"\nbegin abc a\n", 0},  {"\nbegin 644\n", 0},
      {"\nbegin 644 ", 0},           {"\nbegin 644 \n", 0},
  };
  for (const auto &k : cases) {
    Ctx x(k.line);
    x.c.afterUuEnd = 1;
    const char *cursor = x.at(0);
    int result = mimeCheckUuLine(&x.c, &cursor);
    EXPECT_EQ(result, k.accepted ? 0 : 1) << k.line;
    EXPECT_EQ(x.c.uuState, k.accepted) << k.line;
    EXPECT_EQ(x.c.afterUuEnd, 0) << k.line;
    EXPECT_EQ(x.c.partHeader, 0) << k.line;
    // The cursor must stand after the whole begin line in both outcomes. The search starts at 1 to
    // step over the terminator in front; a line without one of its own, such as "\nbegin 644 ",
    // leaves the cursor at the text's end.
    const char *next = strchr(x.at(1), '\n');
    EXPECT_EQ(cursor, next ? next + 1 : x.at(strlen(k.line))) << k.line;
  }
}

TEST(CheckUuLine, SwitchesMarkersAndVisibility) {
  // Walks one block through its three states: the begin line gives state 1, the next call hides
  // the text, sets the end marker and gives 2, and the end line brings back the begin marker and
  // state 0.
  Ctx x("\r\nbegin 644 f\r\nM\r\n\r\nend\r\nafter", "\r\n");
  const char *cursor = x.at(0);
  ASSERT_EQ(mimeCheckUuLine(&x.c, &cursor), 0);
  EXPECT_STREQ(cursor, "M\r\n\r\nend\r\nafter");
  x.c.showText = 1;
  ASSERT_EQ(mimeCheckUuLine(&x.c, &cursor), 0); /* state 1: no move */
  EXPECT_STREQ(cursor, "M\r\n\r\nend\r\nafter");
  EXPECT_STREQ(x.c.levels[x.c.level].delimiter, "\r\nend");
  EXPECT_EQ(x.c.showText, 0);
  EXPECT_EQ(x.c.uuState, 2);
  cursor = strstr(cursor, x.c.levels[x.c.level].delimiter);
  ASSERT_EQ(mimeCheckUuLine(&x.c, &cursor), 0);
  EXPECT_STREQ(cursor, "after");
  EXPECT_STREQ(x.c.levels[x.c.level].delimiter, "\r\nbegin ");
  EXPECT_EQ(x.c.uuState, 0);
  EXPECT_EQ(x.c.afterUuEnd, 1);
  EXPECT_EQ(x.c.showText, 1);
}

/* ---- Chunk reader ------------------------------------------------------- */

struct Reader {
  th::Stream stream;
  // Starts zeroed, with no terminator known; the first read fills in eol and eolLen. Unless a test
  // sets one, the delimiter is empty, which makes the reader carry two lines.
  MimeContext c{};
  explicit Reader(std::string data) : stream(std::move(data)) { c.stream = stream.get(); }
  /* Reads one chunk: its text, or "<end>". */
  std::string next() {
    int32_t len = -1;
    if (mimeReadChunk(&c, &len) != 0) return "<end>";
    EXPECT_EQ(c.chunk[len], '\0');
    // Takes the length from the reader, so that a NUL inside the chunk does not shorten the
    // string.
    return std::string(c.chunk, (size_t)len);
  }
};

// Repeats lines of lineLen x and eol, then cuts to exactly total bytes, so the last line is often
// short and without a terminator: lines(3073, 9) is 307 lines of 10 bytes and three x.
std::string lines(size_t total, size_t lineLen, const char *eol = "\n") {
  std::string s;
  while (s.size() < total) {
    s += std::string(lineLen, 'x');
    s += eol;
  }
  s.resize(total);
  return s;
}

// The first line end found decides for the whole document: "a\r\nb\n" is CR LF, "ab\rc\nd" is a
// lone CR. Text without a line end counts as LF.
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
    EXPECT_EQ(r.c.eol[0], k.eol0) << th::listing(Tokens().text(k.text).bytes);
    EXPECT_EQ(r.c.eolLen, k.eolLen) << th::listing(Tokens().text(k.text).bytes);
  }
}

TEST(ReadChunk, ShortDocumentIsOneChunk) {
  Reader r("abc\ndef\n");
  EXPECT_EQ(r.next(), "abc\ndef\n");
  EXPECT_EQ(r.c.carryLen, 0);
  EXPECT_EQ(r.next(), "<end>");
}

// The full read of 3073 bytes ends in three x after 307 whole lines. The last two lines are
// therefore nine x, LF and xxx, 13 bytes from offset 3060. The first chunk has 3060 bytes, the
// second is the carry alone, and the read for it asks for 3073 - 13 = 3060.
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

// Lines are 21 bytes and 3073 = 146 * 21 + 7, so the first read ends 7 bytes into a line. Without
// the delimiter near the end, that last line alone is carried. The marked copy puts --zz at 3043,
// over the line end at 3044; the last whole line then starts at 3024, and the last two lines hold
// 49 bytes.
TEST(ReadChunk, CarriesOneLineUnlessTheDelimiterIsInTheLastTwo) {
  std::string doc = lines(3073 * 3, 20);
  Reader plain(doc);
  mimeBoundarySet(&plain.c, "--zz", 4, 4);
  std::string first = plain.next();
  EXPECT_EQ(plain.c.carryLen, (int32_t)(3073 - first.size()));
  EXPECT_LE(plain.c.carryLen, 21);

  std::string marked = doc;
  marked.replace(3073 - 30, 4, "--zz");
  Reader r(marked);
  mimeBoundarySet(&r.c, "--zz", 4, 4);
  first = r.next();
  EXPECT_GT(r.c.carryLen, 21);
  EXPECT_EQ(r.next().substr(0, 21), marked.substr(first.size(), 21));

  /* A NUL ends the chunk's text before the delimiter: one line again. */
  for (size_t nul : {size_t(100), size_t(3073 - 60), size_t(3073 - 32)}) {
    std::string cut = marked;
    // The offsets 100, 3013 and 3041 lie in front of the delimiter at 3043, so it is among the
    // bytes read but no longer in the text.
    cut[nul] = '\0';
    Reader n(cut);
    mimeBoundarySet(&n.c, "--zz", 4, 4);
    n.next();
    EXPECT_LE(n.c.carryLen, 21) << nul;
  }
}

TEST(ReadChunk, LongLinesAreNeverDropped) {
  /* Lines longer than the carry: the chunk is cut earlier, or used whole. */
  for (size_t len : {254u, 256u, 300u, 2000u, 5000u}) {
    // A line of 254 x is 255 bytes with its LF, just the largest carry; 256 is the first length
    // here beyond it. 5000 is longer than a whole chunk, so some chunks contain no line end at
    // all.
    std::string doc = lines(3073 * 4 + 17, len);
    Reader r(doc);
    std::string all;
    for (std::string c = r.next(); c != "<end>"; c = r.next()) {
      EXPECT_LE(r.c.carryLen, 255);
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
  // The stream reports 100000 bytes more than it delivered. Used as it stands, that count would
  // put the terminating NUL outside the chunk.
  lies.stream.claimExtra = 100000;
  EXPECT_EQ(lies.next().size(), 3073u); /* clamped to what was asked */
  // A zeroed context has no stream; the reader returns 1 for it, which next() would show as
  // "<end>".
  MimeContext none{};
  int32_t len;
  EXPECT_EQ(mimeReadChunk(&none, &len), 1);
}

/* ---- Whole messages ----------------------------------------------------- */

std::string crlf(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Convert, TypicalMultipartWithBase64Attachment) {
  std::string msg = crlf(
      "From: a@b\n"
      "Mime-Version: 1.0\n"
      "Content-Type: multipart/mixed; boundary=\"XX\"\n"
      "\n"
      "preamble\n"
      "--XX\n"
      "Content-Type: text/plain\n"
      "\n"
      "Hello\n"
      "--XX\n"
      "Content-Type: application/octet-stream; name=\"a.bin\"\n"
      "Content-Transfer-Encoding: base64\n"
      "\n"
      "AAEC\n"
      "--XX--\n"
      "epilogue\n");
  th::Doc doc(msg);
  ASSERT_NE(doc.handle, 0u);
  th::FillCall first = doc.fill();
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.percent, 100);
  th::FillCall second = doc.fill();
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.outLen, 0);
  EXPECT_EQ(second.percent, -1); /* no chunk completed: left alone */
  // The cursor's value is not known in advance, so it is read from the output. In a hotspot's
  // begin token it follows the code, the begin byte, the id and the style: 2 + 4 + 4 = 10 bytes
  // in.
  std::string cursorWord = first.bytes.substr(first.bytes.find("\x11\x01") + 10, 4);
  // The casts to uint8_t keep a byte above 0x7F from being sign-extended over the others.
  uint32_t cursor = (uint8_t)cursorWord[0] | (uint8_t)cursorWord[1] << 8 |
                    (uint8_t)cursorWord[2] << 16 | (uint32_t)(uint8_t)cursorWord[3] << 24;
  EXPECT_NE(cursor, 0u);
  Tokens expected;
  expected.prologue()
      .grey("From: a@b").brk()
      .grey("Mime-Version: 1.0").brk()
      .grey("Content-Type: multipart/mixed; boundary=\"XX\"").brk()
      .separator().brk()
      .text("preamble").brk()
      .text("Hello").brk()
      .brk().hot(0, cursor).text("ATTACHMENT ").text("1 ").text(" : ").text("a.bin")
      .text(" ( ").text("application/octet-stream").text("; encoding in ").text("base64")
      .text(" ) ").end().brk()
      .text("epilogue").brk(); /* not a header line: the closing line is its block */
  // The listings are compared first because their mismatch can be read; the raw bytes then settle
  // what a listing does not show.
  EXPECT_EQ(th::listing(first.bytes), L(expected));
  EXPECT_EQ(first.bytes, expected.bytes);
}

TEST(Convert, UuencodedMail) {
  // The uuencode marker begins with the line end, so the LF after Hi belongs to it and gives no
  // break of its own; the break after Hi is the label's first token. The lines from begin to end
  // are not shown, and the text goes on with after.
  std::string msg =
      "From: x\n"
      "Content-Type: text/plain\n"
      "\n"
      "Hi\n"
      "begin 644 f.txt\n"
      "M86)C\n"
      "`\n"
      "end\n"
      "after\n";
  EXPECT_EQ(th::listing(th::body(th::convert(msg))),
            "GREY\nTEXT \"From: x\"\nBLACK\nBREAK\n"
            "GREY\nTEXT \"Content-Type: text/plain\"\nBLACK\nBREAK\n"
            "TEXT \"============================================================\"\nBREAK\n"
            "BREAK\nTEXT \"Hi\"\n"
            "BREAK\nHOT 0\nTEXT \"ATTACHMENT \"\nTEXT \"1 \"\n"
            "TEXT \"-- encoding is UUENCODED\"\nEND\nBREAK\n"
            "TEXT \"after\"\nBREAK\n");
}

TEST(Convert, SniffedBoundary) {
  // No boundary is declared. A line starting with two dashes becomes the delimiter here when a
  // header line follows it: "--not a part" is followed by plain and stays text, while "--abc" is
  // followed by Content-Type. Its second occurrence then ends the attachment.
  std::string msg =
      "From: x\n"
      "\n"
      "text\n"
      "--not a part\n"
      "plain\n"
      "--abc\n"
      "Content-Type: application/octet-stream\n"
      "\n"
      "data\n"
      "--abc\n"
      "Content-Type: text/plain\n"
      "\n"
      "shown\n";
  EXPECT_EQ(th::listing(th::body(th::convert(msg))),
            "GREY\nTEXT \"From: x\"\nBLACK\nBREAK\n"
            "TEXT \"============================================================\"\nBREAK\n"
            "BREAK\nTEXT \"text\"\nBREAK\nTEXT \"--not a part\"\nBREAK\nTEXT \"plain\"\n"
            "BREAK\nHOT 0\nTEXT \"ATTACHMENT \"\nTEXT \"1 \"\nTEXT \" ( \"\nTEXT \"application/octet-stream\"\n"
            "TEXT \"; encoding in \"\nTEXT \"Unknown\"\nTEXT \" ) \"\nEND\nBREAK\n"
            "TEXT \"shown\"\nBREAK\n");
}

TEST(Convert, PlainTextFileShowsItsFirstLinesAsHeader) {
  EXPECT_EQ(th::body(th::convert("line one\nline two\n\nbody\n")),
            Tokens()
                .grey("line one").brk()
                .grey("line two").brk()
                .separator().brk()
                .text("body").brk()
                .bytes);
}

TEST(Convert, HiddenMessageBodyIsOneAttachment) {
  /* No Mime-Version and one Content-Type line: uuencode mode.  The body
   * has no begin line, so its label gives its type, not uuencode. */
  std::string out = th::body(th::convert(
      "Content-Type: application/octet-stream\n\nbinary\n"));
  EXPECT_NE(th::listing(out).find("TEXT \"application/octet-stream\""), std::string::npos);
  EXPECT_EQ(th::listing(out).find("UUENCODED"), std::string::npos);
  EXPECT_EQ(th::listing(out).find("binary"), std::string::npos);
}

TEST(Convert, RowOpenedWhileOneIsOpenRepeatsTheNumber) {
  // The hidden body opens the first row and the begin line opens another inside it. A label's
  // number is entryCount plus one, and the count has not moved while the first row is open, so
  // both show 1.
  std::string msg =
      "Content-Type: application/octet-stream\n\n"
      "x\nbegin 644 a\n\nend\n";
  std::string list = th::listing(th::body(th::convert(msg)));
  size_t first = list.find("TEXT \"1 \"");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(list.find("TEXT \"1 \"", first + 1), std::string::npos);
}

TEST(Convert, MultipartWithoutBoundaryIsShown) {
  th::Doc doc("Mime-Version: 1.0\nContent-Type: multipart/mixed\n\nbody\n");
  th::FillCall call = doc.fill();
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(th::body(call.bytes), Tokens()
                                      .grey("Mime-Version: 1.0").brk()
                                      .grey("Content-Type: multipart/mixed").brk()
                                      .separator().brk()
                                      .text("body").brk()
                                      .bytes);
}

TEST(Convert, EmptyStreamGivesNoPrologue) {
  th::Doc doc("");
  // The first read gives nothing, so the call ends the document without even the 93 bytes of the
  // prologue.
  th::FillCall call = doc.fill();
  EXPECT_EQ(call.result, 0);
  EXPECT_EQ(call.outLen, 0);
}

TEST(Convert, ProgressAndPortions) {
  std::string text = "Subject: big\n\n";
  for (int i = 0; text.size() < 30000000; ++i)
    text += "line " + std::to_string(i) + " of a text-heavy message body here\n";
  text.resize(30000000);
  th::Doc doc(text);
  doc.fillAll();
  int32_t last = 0;
  size_t total = 0;
  // Leaves out the last call, which returns 0. The call before it may be short, as it takes what
  // remains; the ones before that must give at least 1024 bytes.
  for (size_t i = 0; i + 1 < doc.calls.size(); ++i) {
    const th::FillCall &c = doc.calls[i];
    EXPECT_EQ(c.result, 1);
    EXPECT_GE(c.percent, last);
    EXPECT_LE(c.percent - last, 1);
    last = c.percent;
    if (i + 2 < doc.calls.size()) {
      EXPECT_GE(c.outLen, 1024);
    }
    total += (size_t)c.outLen;
  }
  EXPECT_EQ(last, 100);
  EXPECT_EQ(doc.calls.back().result, 0);
  // Each text token adds five bytes of code and length to its run, so the output is larger than
  // the text.
  EXPECT_GT(total, text.size());
}

TEST(Convert, DocSizeErrors) {
  const std::string msg = "A: b\n\n" + lines(20000, 40);
  /* Size 0 reports 100 percent after the first chunk and returns 1. */
  th::Doc zero(msg, 0);
  th::FillCall c = zero.fill();
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.percent, 100);
  for (int32_t size : {-5, 100, 19000, 1 << 30}) {
    th::Doc doc(msg, size);
    doc.fillAll();
    std::string text;
    for (const th::Token &t : th::parseTokens(doc.output(), nullptr)) text += t.text;
    EXPECT_NE(text.find(msg.substr(msg.size() - 30, 28)), std::string::npos) << size;
  }
  /* A stream that ends before docSize: the call that meets the end returns
   * 0 but counts the chunks it converted (a hidden body writes little). */
  std::string hidden = "Mime-Version: 1.0\nContent-Type: application/octet-stream\n\n" +
                       lines(20000, 40);
  // Twice the real length: when the stream ends, half of docSize has been read, hence 50 percent.
  // An outLen above 93 shows that more than the prologue was written.
  th::Doc early(hidden, (int32_t)hidden.size() * 2);
  th::FillCall last = early.fill();
  EXPECT_EQ(last.result, 0);
  EXPECT_GT(last.outLen, 93);
  EXPECT_EQ(last.percent, 50);
}

TEST(Convert, ExactlyOneChunk) {
  // 6 + 3067 = 3073 bytes fill the first read, so the reader cannot tell yet that the document is
  // over and holds back the last lines. The first call therefore stays below 100, the second
  // converts the carry and reaches 100, and the third finds the end.
  std::string doc = "A: b\n\n" + lines(3073 - 6, 30);
  th::Doc d(doc);
  d.fillAll();
  ASSERT_EQ(d.calls.size(), 3u);
  EXPECT_LT(d.calls[0].percent, 100);
  EXPECT_EQ(d.calls[1].percent, 100);
  EXPECT_EQ(d.calls[1].result, 1);
  EXPECT_EQ(d.calls[2].result, 0);
  EXPECT_EQ(d.stream.reads[0].delivered, 3073);
}

TEST(Convert, LongLinesAtChunkEndsAreShownWhole) {
  /* Every line is longer than the carry; nothing is dropped. */
  std::string bodyText = lines(3073 * 5, 299);
  std::string out = th::convert("A: b\n\n" + bodyText);
  std::string shown;
  // Prologue and header tokens are skipped up to the separator, 60 equal signs. From there the
  // text is rebuilt, with an LF for each break, to compare with the input.
  bool afterSeparator = false;
  for (const th::Token &t : th::parseTokens(out, nullptr)) {
    if (t.code == MIME_TK_TEXT && t.text == std::string(60, '=')) {
      afterSeparator = true;
      continue;
    }
    if (!afterSeparator) continue;
    if (t.code == MIME_TK_TEXT) shown += t.text;
    if (t.code == MIME_TK_BREAK) shown += "\n";
  }
  EXPECT_TRUE(shown == "\n\n" + bodyText); /* the separator's break, the blank line's */
}

TEST(Convert, OverlongSniffedDelimiterStaysText) {
  // This delimiter line has 132 characters, the one further down 126. When the line is not taken
  // as a delimiter, the Content-Type line after it is ordinary text too, and so "hidden?" appears.
  std::string dash = "--" + std::string(130, 'd');
  std::string out = th::listing(th::body(th::convert(
      "A: b\n\nx\n" + dash + "\nContent-Type: application/octet-stream\n\nhidden?\n")));
  EXPECT_EQ(out.find("ATTACHMENT"), std::string::npos);
  EXPECT_NE(out.find("hidden?"), std::string::npos);
  /* One character shorter fits: the line becomes the delimiter. */
  std::string fits = "--" + std::string(124, 'd');
  out = th::listing(th::body(th::convert(
      "A: b\n\nx\n" + fits + "\nContent-Type: application/octet-stream\n\nhidden\n")));
  EXPECT_NE(out.find("ATTACHMENT"), std::string::npos);
  EXPECT_EQ(out.find("hidden"), std::string::npos);
}

TEST(Convert, OutputBoundHoldsForWorstInputs) {
  std::string greyLines, stops, labels, others, typed;
  // Two input bytes a line, each line giving a grey colour token of 6 bytes, a text token of 6,
  // the change back to black and a break.
  for (int i = 0; i < 20000; ++i) greyLines += "a\n";
  for (int i = 0; i < 20000; ++i) stops += "a\x1A";
  // An empty boundary makes the delimiter just "--", so the parts below can follow each other with
  // very little input between their labels.
  labels = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"\"\n\n";
  others = typed = labels;
  for (int i = 0; i < 2000; ++i)
    labels += "--\nContent-Type:mime/tiff;name=\"" + std::string(63, 'n') + "\"\n\n";
  /* Labels of other types: the shortest block, and the longest type text
   * and name; neither writes more per input byte than grey lines. */
  for (int i = 0; i < 4000; ++i) others += "--\nContent-Type:a\n\n";
  for (int i = 0; i < 1000; ++i)
    typed += "--\nContent-Type:" + std::string(63, 't') + ";name=" + std::string(63, 'n') + "\n\n";
  /* Header lines the block reads on over chunks, and decoded text: base64
   * of one-byte lines ended by CR, quoted-printable of one escape a line. */
  std::string longHeader, base64Lines = "Content-Transfer-Encoding: base64\n\n", qpLines =
      "Content-Transfer-Encoding: quoted-printable\n\n";
  for (int i = 0; i < 20000; ++i) longHeader += "a:\n";
  for (int i = 0; i < 20000; ++i) base64Lines += "YQ1hDWEN\n"; /* "a\ra\ra\r" */
  for (int i = 0; i < 20000; ++i) qpLines += "=41\n";
  int32_t most = 0;
  for (const std::string &msg :
       {greyLines, stops, labels, others, typed, longHeader, base64Lines, qpLines}) {
    th::Doc doc(msg);
    doc.fillAll(); /* every call is checked against the bound */
    for (const th::FillCall &c : doc.calls) most = std::max(most, c.outLen);
  }
  // Checks the bound from the other side: at least one of these inputs must come to more than 85
  // percent of it. If none does, the bound has become too loose or the inputs no longer reach the
  // worst case.
  EXPECT_GT(most, MIME_FILL_BUFFER_BOUND * 85 / 100);
}

/* The header promises that every call holds whole tokens, so that a host
 * can parse each buffer on its own: each call parses alone, and the calls'
 * tokens are the whole stream's.  Documents of many calls, ending them in
 * runs, breaks, colours and hotspots, read whole and in short reads. */
TEST(Convert, NoTokenStraddlesTwoFillCalls) {
  std::string labels = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  for (int i = 0; i < 3000; ++i)
    labels += "--b\nContent-Type: application/octet-stream; name=\"part" + std::to_string(i) + ".pdf\"\n\nx\n";
  std::string uuencoded = "Content-Type: text/plain\n\n";
  for (int i = 0; i < 3000; ++i) uuencoded += "text\nbegin 644 f" + std::to_string(i) + "\nM86)C\nend\n";
  std::string greyLines;
  for (int i = 0; i < 20000; ++i) greyLines += "h: " + std::to_string(i) + "\n";
  const std::string messages[] = {"A: b\n\n" + lines(300000, 7), greyLines, labels, uuencoded,
                                  "A: b\n\n" + lines(3073 * 30, 2999, "\r\n")};
  for (const std::string &message : messages) {
    for (int32_t maxRead : {INT32_MAX, 700}) {
      th::Doc doc(message);
      doc.stream.maxRead = maxRead;
      doc.fillAll();
      // With a single call there would be no joint between two buffers to test.
      ASSERT_GT(doc.calls.size(), 3u);
      std::string joined;
      for (const th::FillCall &call : doc.calls) {
        std::string error;
        th::parseTokens(call.bytes, &error);
        EXPECT_EQ(error, "") << message.substr(0, 40);
        joined += th::listing(call.bytes);
      }
      EXPECT_TRUE(joined == th::listing(doc.output())) << message.substr(0, 40);
    }
  }
}

TEST(Convert, RowTableThatCannotGrowEndsTheDocumentWithoutLeaking) {
  std::string msg = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  for (int i = 0; i < 5; ++i) msg += "--b\nContent-Type: mime/tiff\n\nx\n";
  // Created before the Doc, so that it sees the Doc's allocations; the inner block destroys the
  // Doc before expectAllFreed looks.
  th::Live live;
  {
    th::Doc doc(msg);
    mimePlatformHooks.allocFailAfter = 1; /* the first growth works */
    th::FillCall c = doc.fill();
    // Set back before the checks, so that only fill() meets the failing allocation.
    mimePlatformHooks.allocFailAfter = -1;
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(th::listing(c.bytes).find("TEXT \"3 \""), std::string::npos);
    // Emptied so that the check below sees only what the click adds; on the ended document it adds
    // nothing.
    doc.services.messages.clear();
    doc.click(0);
    EXPECT_TRUE(doc.services.messages.empty());
  }
  live.expectAllFreed();
}

TEST(Convert, ManyPartsAndHugeHeaderBlocks) {
  std::string many = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"p\"\n\n";
  for (int i = 0; i < 10000; ++i)
    many += "--p\nContent-Type: application/octet-stream\n\n" + std::to_string(i) + "\n";
  std::string list = th::listing(th::convert(many));
  EXPECT_NE(list.find("TEXT \"10000 \""), std::string::npos);
  std::string header;
  for (int i = 0; i < 500; ++i) header += "X-Long-" + std::to_string(i) + ": value\n";
  list = th::listing(th::convert(header + "\nbody\n"));
  EXPECT_NE(list.find("TEXT \"X-Long-499: value\""), std::string::npos);
  EXPECT_NE(list.find("TEXT \"body\""), std::string::npos);
}

} // namespace

/* ---- Fast paths against plain statements of the same rules -------------- */

namespace {

/* The length of the line end at p in [.., end), as the rules say it: the
 * terminator; where lines also end at LF, in a CR LF document an LF whose
 * byte in front (the chunk's: crInFront for its first) is not a CR, in an
 * LF document a CR followed by LF within the span. */
int referenceLineEnd(MimeContext *ctx, const char *p, const char *end) {
  // A CR LF pair is one line end only if both bytes lie within the span; a CR as the span's last
  // byte is text. The p + 1 < end test comes first, so the byte at end is not read.
  if (ctx->lineEnds == MIME_ENDS_LF) {
    if (*p == '\r' && p + 1 < end && p[1] == '\n') return 2;
    return *p == '\n' ? 1 : 0;
  }
  // The terminator's first byte is enough: the full eolLen is skipped even if the second byte is
  // not LF or lies past the span.
  if (*p == ctx->eol[0]) return ctx->eolLen;
  if (ctx->lineEnds != MIME_ENDS_CRLF || *p != '\n') return 0;
  // Looks at the byte in front even when it lies before the span, as the chunk holds it. Only the
  // chunk's first byte has none there, and crInFront stands in for it.
  return (p == ctx->chunk ? ctx->crInFront : p[-1] == '\r') ? 0 : 1;
}

bool isListedStop(const char *text, size_t i, char eol, int loneLf);

/* The text emitter's rules read line by line, one byte at a time. */
int referenceEmit(MimeContext *ctx, Tokens *t, const char *p, const char *end) {
  // An empty span writes nothing, not even in the header; without this line the empty run below
  // would count as the header's end.
  if (p >= end) return 0;
  for (;;) {
    const char *run = p;
    while (p < end && *p != 0x1A && referenceLineEnd(ctx, p, end) == 0) ++p;
    size_t n = (size_t)(p - run);
    // An empty run here is an empty line, a stop byte at a line start, or a span that ended right
    // after a line end or stop byte; each ends the header. The separator comes before the line's
    // own break, and a hidden message stops here with that line end still unread.
    if (n == 0 && ctx->inHeaderBlock) {
      t->separator();
      ctx->inHeaderBlock = 0;
      if (!ctx->showText) return 1;
    }
    if (n > 0) {
      if (ctx->inHeaderBlock) t->grey(std::string(run, n));
      else t->text(std::string(run, n));
    }
    // p can be one past end here, when a CR LF was cut after its CR, hence >= and not ==.
    if (p >= end) return 0;
    // A length of 0 means the run stopped at 0x1A, which is dropped without a break.
    if (int len = referenceLineEnd(ctx, p, end)) {
      t->brk();
      p += len;
    } else {
      ++p;
    }
  }
}

uint32_t nextRandom(uint32_t *state) {
  *state = *state * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so the lowest eight are dropped.
  // The tests start from fixed seeds, so a failing round comes up again on the next run.
  return *state >> 8;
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
    // The round picks the terminator and the line-end rule together: round 3 is CR LF with
    // MIME_ENDS_CRLF and round 4 is LF with MIME_ENDS_LF, while rounds 0 to 2 go by the terminator
    // alone.
    const char *eol = (round % 3 == 0) ? "\r\n" : (round % 3 == 1) ? "\n" : "\r";
    /* Lines that also end at LF, in CR LF and LF documents, half the time. */
    int32_t lineEnds = round % 6 < 3 ? MIME_ENDS_TERMINATOR
                       : round % 3 == 0 ? MIME_ENDS_CRLF
                       : round % 3 == 1 ? MIME_ENDS_LF
                                        : MIME_ENDS_TERMINATOR;
    int crInFront = (int)(nextRandom(&seed) % 2);
    int header = (int)(nextRandom(&seed) % 2), show = (int)(nextRandom(&seed) % 2);
    // from stays below size, and to lies between from and size, both included, so empty spans and
    // spans starting in mid-line occur. The tests on size avoid a remainder by zero.
    size_t from = size ? nextRandom(&seed) % size : 0;
    size_t to = from + (size > from ? nextRandom(&seed) % (size - from + 1) : 0);
    // Each emitter gets a context of its own, since both clear inHeaderBlock as they go.
    Ctx slow(text, eol);
    slow.c.inHeaderBlock = header;
    slow.c.showText = show;
    slow.c.lineEnds = lineEnds;
    slow.c.crInFront = crInFront;
    Tokens expected;
    int expectedResult = referenceEmit(&slow.c, &expected, slow.at(from), slow.at(to));
    /* Listing its own run ends, and taking them from a list of the whole
     * text, as a search that passed it leaves. */
    for (int listed = 0; listed < 2; ++listed) {
      Ctx fast(text, eol);
      fast.c.inHeaderBlock = header;
      fast.c.showText = show;
      fast.c.lineEnds = lineEnds;
      fast.c.crInFront = crInFront;
      MimeRunEnds ends;
      // The list holds offsets from the chunk's start for the whole text, so it can have entries
      // in front of from and past to, which the emitter must pass over.
      mimeRunEndsReset(&ends, fast.at(0));
      for (size_t i = 0; i < size; ++i)
        if (isListedStop(text.data(), i, eol[0], lineEnds == MIME_ENDS_CRLF))
          *ends.end++ = (uint16_t)i;
      ends.to = fast.at(size);
      int result = -1;
      std::string got = written(fast, [&](MimeContext *c, unsigned char **o) {
        result = mimeEmitText(c, o, fast.at(from), fast.at(to), listed ? &ends : nullptr);
      });
      ASSERT_EQ(got, L(expected)) << "round " << round << ", listed " << listed;
      ASSERT_EQ(result, expectedResult) << "round " << round << ", listed " << listed;
      ASSERT_EQ(fast.c.inHeaderBlock, slow.c.inHeaderBlock) << "round " << round;
    }
  }
}

/* Every way of listing run ends this processor has, against the bytes
 * taken one by one; the text in a buffer of its own length, so that a
 * sanitizer sees a read past it. */
/* A run end of the listing, byte by byte: eol or the stop byte; with
 * loneLf (a CR LF document whose lines also end at LF) an LF that no CR
 * precedes, the first byte's LF always. */
bool isListedStop(const char *text, size_t i, char eol, int loneLf) {
  if (text[i] == eol || text[i] == MIME_STOP_BYTE) return true;
  return loneLf && text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
}

TEST(RunEnds, EveryWayListsTheBytesOneByOne) {
  uint32_t seed = 4321;
  for (int round = 0; round < 4500; ++round) {
    unsigned n = nextRandom(&seed) % (MIME_SCAN_BLOCK + 1);
    unsigned weight = 1 + nextRandom(&seed) % 80; /* how rare run ends are */
    const int loneLf = round % 3 == 2;
    char eol = round % 2 || loneLf ? '\r' : '\n';
    std::vector<char> text(n);
    std::vector<uint16_t> expected;
    for (unsigned i = 0; i < n; ++i) {
      uint32_t r = nextRandom(&seed);
      text[i] = r % weight != 0 ? "ab\n\r"[r / weight % 2] : "\n\r\x1A"[r / weight % 3];
      if (isListedStop(text.data(), i, eol, loneLf)) expected.push_back((uint16_t)i);
    }
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      // The list is MIME_SCAN_SLACK entries longer than the largest possible count, and only those
      // in front of the returned end are compared.
      std::vector<uint16_t> list(MIME_SCAN_BLOCK + MIME_SCAN_SLACK);
      uint16_t *end = mimeListStopsWay(way, list.data(), text.data(), n, eol, loneLf);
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
    // About half the delimiters are cut from the text itself, so that matches are common. The
    // place it was cut from may still lie in front of from or behind a NUL, and then strstr
    // decides whether there is another.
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
      // Without a match the search reports the first NUL at or after its start, which may come
      // well before begin + size.
      if (got == nullptr) {
        ASSERT_EQ(end, begin + from + strlen(begin + from)) << "way " << way << ", round " << round;
      }
    }
    const int loneLf = round % 4 == 3;
    const char eol = round % 2 && !loneLf ? '\n' : '\r';
    for (int way = MIME_STOPS_WORDS; way <= mimeStopsWidest(); ++way) {
      const char *end = nullptr, *listedTo = nullptr;
      std::vector<uint16_t> list(size - from + 1 + MIME_SCAN_SLACK);
      // Goes in as the place to write and comes back as the end of the list. The entries are
      // offsets from begin, not from the search's start.
      uint16_t *listEnd = list.data();
      const char *got = mimeFindTextListing(way, begin + from, begin + size, needle.c_str(),
                                            needle.size(), &end, eol, begin, &listEnd, &listedTo,
                                            loneLf);
      ASSERT_EQ(got, expected) << "way " << way << ", round " << round;
      const char *textEnd = begin + from + strlen(begin + from);
      if (got == nullptr) {
        ASSERT_EQ(end, textEnd) << "way " << way << ", round " << round;
      }
      // The listing covers at least the bytes in front of the match, or the whole text without
      // one; it may run further, but not past the chunk's end.
      ASSERT_GE(listedTo, got != nullptr ? got : textEnd) << "round " << round;
      ASSERT_LE(listedTo, begin + size) << "way " << way << ", round " << round;
      /* A listing goes on where the search stopped, so an LF that no CR
       * before it in the listed text precedes is listed. */
      std::vector<uint16_t> stops;
      // Rebuilds the list up to where the search says it got, taking the search's start as the
      // first byte: an LF there is listed whatever is in front of it.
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
    // The byte in front is part of the buffer, so s[-1] can be read. In the line-end case it is a
    // CR, so an LF at s[0] is the second half of a pair and does not count.
    std::string text = loneLf ? "\r" : "a"; /* in front */
    for (size_t i = 0; i < size; ++i)
      text += nextRandom(&seed) % weight != 0 ? 'a' : loneLf ? "\r\n\n"[nextRandom(&seed) % 3] : '\n';
    const char *s = text.data() + 1;
    // size stands for not found: in "a\na", searched for LF, the last is at 1 and the one before
    // it is 3.
    size_t expected[2] = {size, size};
    int k = 0;
    // Goes back from the end, so the first hit is the last one in the text. i is one past the byte
    // tested; the signed cast lets i = 1 reach s[-1] without wrapping.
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
