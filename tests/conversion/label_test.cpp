/*
 * The attachment label: its runs, its hotspot, the name search.
 */
#include "fixture.h"

#include "tokens/text.h"
#include "tokens/writer.h"

namespace {

using conv::Ctx;

// Checks the label that mimeEmitAttachment writes for a part that is not shown. The header parser
// is not run: each test sets the type, encoding, delimiter length and row count in the context by
// hand, has the label written into a buffer, and passes the written bytes to labelRuns. That
// helper checks the tokens framing the label and joins the text between them for comparison. The
// last test is about where the search for a name must stop.
struct LabelCase {
  const char *name;
  std::string chunk;
  // entryCount counts from 0 and the label's number from 1: a count of 4 gives hotspot id 4 and
  // the text "5 ".
  int32_t type, encoding, delimiterLen, entryCount;
  int uuBlock; /* the row is for a uuencoded block */
  std::string runs; /* the text runs between the hotspot tokens, joined by | */
};

// Returns the text runs joined by | and hands the hotspot's id back through id. An empty run still
// gets its separator, so an empty name shows as two bars in a row.
std::string labelRuns(const std::string &bytes, uint32_t *id) {
  std::string error, runs;
  std::vector<th::Token> tokens = th::parseTokens(bytes, &error);
  EXPECT_TRUE(error.empty()) << error;
  // The frame alone takes four tokens: a break, the hotspot, its end and a closing break.
  EXPECT_GE(tokens.size(), 4u);
  EXPECT_EQ(tokens.front().code, MIME_TK_BREAK);
  EXPECT_EQ(tokens[1].code, MIME_TK_HOTSPOT);
  EXPECT_EQ(tokens.back().code, MIME_TK_BREAK);
  *id = tokens[1].value;
  EXPECT_EQ(tokens[1].style, 255u);
  EXPECT_EQ(tokens[1].cursor, 0x99u);
  // Leaves out the two tokens at each end; of nine tokens, 2 to 6 are joined. Adding 2 to i, not
  // taking it from the unsigned size, keeps a short list from wrapping round.
  for (size_t i = 2; i + 2 < tokens.size(); ++i)
    runs += (runs.empty() ? "" : "|") + tokens[i].text;
  return runs;
}

TEST(EmitAttachment, Cases) {
  const std::string name70(70, 'n');
  // Type and encoding words come from the context, not the chunk: PT_TEXT reads plain/text
  // although the header says text/plain, and the unlisted encoding 99 gives an empty run.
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
    x.c.part.partType = k.type;
    x.c.part.partEncoding = k.encoding;
    x.c.levels.stack[x.c.levels.level].delimiterLen = k.delimiterLen;
    x.c.rows.entryCount = k.entryCount;
    std::string buffer(4096, '\0');
    unsigned char *out = reinterpret_cast<unsigned char *>(&buffer[0]);
    // The call moves out past what it wrote, so the distance from the buffer's start is the
    // label's length. uuBlock, not a delimiter length of 0, selects the uuencode wording: the row
    // with length 0 and uuBlock 0 shows its type and name.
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
  x.c.part.partType = PT_TIFF;
  x.c.levels.stack[x.c.levels.level].delimiterLen = 3;
  uint32_t id;
  std::string buffer(4096, '\0');
  unsigned char *out = reinterpret_cast<unsigned char *>(&buffer[0]);
  mimeEmitAttachment(&x.c, &out, 0);
  EXPECT_EQ(labelRuns(buffer.substr(0, (size_t)(out - (unsigned char *)&buffer[0])), &id),
            "ATTACHMENT |1 | ( |mime/tiff|; encoding in |Unknown| ) ");
  /* A line kept from an earlier chunk past this chunk's text finds nothing,
   * not even a name lying beyond the NUL. */
  Ctx stale("short\n");
  // The text ends at offset 6, the kept line is at 50 and the planted name at 100, so a search
  // that ran forward from 50 without minding the text's end would find it.
  memcpy(stale.c.input.chunk + 100, "name=\"ghost\"", 12);
  stale.c.part.partHeader = 50;
  stale.c.part.partType = PT_TIFF;
  stale.c.levels.stack[stale.c.levels.level].delimiterLen = 3;
  out = reinterpret_cast<unsigned char *>(&buffer[0]);
  mimeEmitAttachment(&stale.c, &out, 0);
  EXPECT_EQ(labelRuns(buffer.substr(0, (size_t)(out - (unsigned char *)&buffer[0])), &id),
            "ATTACHMENT |1 | ( |mime/tiff|; encoding in |Unknown| ) ");
}

} // namespace
