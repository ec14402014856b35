/* The hand cursor the library carries is the one drawn in its picture. */
#include <gtest/gtest.h>

#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include "cursor.h"
#include "testhost.h"

namespace {

uint32_t le(const unsigned char *p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

TEST(Cursor, ImageIsThePictureWithItsHotSpot) {
  /* The picture: comment lines, "hotspot X Y", then 32 rows of 32 pixels. */
  std::istringstream picture(th::readFile(MIME_TEST_CURSOR_PICTURE));
  std::vector<std::string> rows;
  int hotX = -1, hotY = -1;
  for (std::string line; std::getline(picture, line);) {
    if (line.empty() || line[0] == ';') continue;
    if (sscanf(line.c_str(), "hotspot %d %d", &hotX, &hotY) == 2) continue;
    rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 32u);

  /* The library's bytes are the checked-in file's. */
  const unsigned char *f = mimeHandCursorFile;
  ASSERT_EQ(std::string(reinterpret_cast<const char *>(f), mimeHandCursorFileSize),
            th::readFile(MIME_TEST_CURSOR_FILE));
  EXPECT_EQ(mimeCursorImageValid(), 1);
  /* One 32x32 two-colour image: black, white, the mask over transparency. */
  ASSERT_EQ(mimeHandCursorFileSize, 326u);
  EXPECT_EQ(le(f + 2, 2), 2u); /* a cursor */
  EXPECT_EQ(le(f + 4, 2), 1u); /* one image */
  EXPECT_EQ(le(f + 10, 2), (uint32_t)hotX);
  EXPECT_EQ(le(f + 12, 2), (uint32_t)hotY);
  const unsigned char *dib = f + le(f + 18, 4);
  EXPECT_EQ(le(dib + 14, 2), 1u);           /* bits per pixel */
  EXPECT_EQ(le(dib + 40, 4), 0u);           /* palette 0: black */
  EXPECT_EQ(le(dib + 44, 4), 0x00FFFFFFu);  /* palette 1: white */
  const unsigned char *colour = dib + 48, *mask = colour + 128;

  /* Both planes run bottom-up, four bytes a row, the leftmost pixel in the
   * top bit. */
  for (int y = 0; y < 32; ++y) {
    std::string seen;
    for (int x = 0; x < 32; ++x) {
      int at = (31 - y) * 4 + x / 8, bit = 7 - x % 8;
      bool white = colour[at] >> bit & 1, clear = mask[at] >> bit & 1;
      seen += clear ? (white ? '?' : '.') : (white ? 'o' : '#');
    }
    EXPECT_EQ(seen, rows[y]) << "row " << y;
  }
}

} // namespace
