/*
 * The header block parser: type, encoding, visibility, MIME state and
 * the delimiter a block declares.
 */
#include "fixture.h"

#include "mime/boundary.h"
#include "mime/mime.h"

namespace {

using conv::Ctx;

// Feeds header blocks to mimeParseHeaders and checks what it leaves behind: the part's type,
// encoding, visibility and MIME state, the delimiter at the current nesting level, and how far the
// cursor moved. A table holds the blocks, and each row gets a context of its own, so no state
// passes from one block to the next. A second test plants header text behind the chunk's NUL,
// which the parser must leave unread.
struct HeaderCase {
  const char *name;
  std::string block;
  // mimeState depends on which lines were met and in what order: 0 with neither, 2 for
  // Content-Type alone, 3 for Mime-Version before Content-Type, 1 for Mime-Version after it.
  int32_t type, encoding, show, mimeState;
  // The delimiter is stored with its two dashes: a boundary of XY gives --XY, and an empty
  // boundary still gives --, which differs from having none.
  std::string delimiter; /* "" = unchanged (empty) */
  size_t cursorAfter;    /* END: the block's end */
};
// No block is this long, so the value cannot be mistaken for a real offset; the loop turns it into
// the block's size.
constexpr size_t END = std::string::npos - 1;

TEST(ParseHeaders, Cases) {
  const std::string longBoundary(200, 'b');
  // Rows with an offset of their own stop before the text does: the text/plain line is 24 bytes,
  // and its LF and the blank line's make 26. An empty first line does not end the block, which
  // gives 7 and not 1.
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
    EXPECT_EQ(x.c.part.partType, k.type) << k.name;
    EXPECT_EQ(x.c.part.showText, k.show) << k.name;
    EXPECT_EQ(x.c.part.partEncoding, k.encoding) << k.name;
    EXPECT_EQ(x.c.part.mimeState, k.mimeState) << k.name;
    EXPECT_EQ(std::string(x.c.levels.stack[x.c.levels.level].delimiter), k.delimiter) << k.name;
    // A row without a delimiter leaves the length unchecked; for the boundary cut to 125 it is 2 +
    // 125 = 127.
    if (!k.delimiter.empty()) {
      EXPECT_EQ(x.c.levels.stack[x.c.levels.level].delimiterLen, (int32_t)k.delimiter.size()) << k.name;
    }
    size_t want = k.cursorAfter == END ? k.block.size() : k.cursorAfter;
    EXPECT_EQ(x.pos(cursor), want) << k.name;
  }
}

TEST(ParseHeaders, NeverLooksPastTheNul) {
  /* CR LF text whose last byte before the NUL is a CR: the skip stops on
   * the NUL, and what lies beyond it is never read. */
  Ctx x("Content-Type: mime/tiff\r", "\r\n");
  // The header is 24 bytes with its CR, so the NUL is at 24 and the planted text starts right
  // behind it. The count of 20 leaves out the literal's own NUL.
  memcpy(x.c.input.chunk + 25, "\nMime-Version: 1\r\n\r\n", 20);
  const char *cursor = x.at(0);
  mimeParseHeaders(&x.c, &cursor);
  EXPECT_EQ(x.pos(cursor), 24u);
  // Had the planted Mime-Version been read after Content-Type, the state would be 1, as in the
  // table.
  EXPECT_EQ(x.c.part.mimeState, 2);
  EXPECT_EQ(x.c.part.partHeader, 0);
}

} // namespace
