/*
 * The uuencode line recogniser: begin lines, and its steps between the
 * begin and end markers.
 */
#include "fixture.h"

#include "mime/boundary.h"
#include "mime/mime.h"

namespace {

using conv::Ctx;

// Each line starts with the terminator in front of begin, where the recogniser expects its cursor.
// In these rows a mode of 64 is too short and a bare 644 fails for want of a name. accepted is
// also the uuState expected afterwards, while the result is its opposite: 0 for a line that was
// taken.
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
    // Set beforehand, so that the check for 0 shows the call clears it in both outcomes.
    x.c.uu.afterUuEnd = 1;
    const char *cursor = x.at(0);
    int result = mimeCheckUuLine(&x.c, &cursor);
    EXPECT_EQ(result, k.accepted ? 0 : 1) << k.line;
    EXPECT_EQ(x.c.uu.uuState, k.accepted) << k.line;
    EXPECT_EQ(x.c.uu.afterUuEnd, 0) << k.line;
    EXPECT_EQ(x.c.part.partHeader, 0) << k.line;
    const char *next = strchr(x.at(1), '\n');
    EXPECT_EQ(cursor, next ? next + 1 : x.at(strlen(k.line))) << k.line;
  }
}

TEST(CheckUuLine, SwitchesMarkersAndVisibility) {
  Ctx x("\r\nbegin 644 f\r\nM\r\n\r\nend\r\nafter", "\r\n");
  const char *cursor = x.at(0);
  ASSERT_EQ(mimeCheckUuLine(&x.c, &cursor), 0);
  EXPECT_STREQ(cursor, "M\r\n\r\nend\r\nafter");
  x.c.part.showText = 1;
  ASSERT_EQ(mimeCheckUuLine(&x.c, &cursor), 0); /* state 1: no move */
  EXPECT_STREQ(cursor, "M\r\n\r\nend\r\nafter");
  EXPECT_STREQ(x.c.levels.stack[x.c.levels.level].delimiter, "\r\nend");
  EXPECT_EQ(x.c.part.showText, 0);
  EXPECT_EQ(x.c.uu.uuState, 2);
  // The recogniser needs the cursor on the CR LF in front of end, which is part of the marker.
  cursor = strstr(cursor, x.c.levels.stack[x.c.levels.level].delimiter);
  ASSERT_EQ(mimeCheckUuLine(&x.c, &cursor), 0);
  EXPECT_STREQ(cursor, "after");
  EXPECT_STREQ(x.c.levels.stack[x.c.levels.level].delimiter, "\r\nbegin ");
  EXPECT_EQ(x.c.uu.uuState, 0);
  EXPECT_EQ(x.c.uu.afterUuEnd, 1);
  EXPECT_EQ(x.c.part.showText, 1);
}

} // namespace
