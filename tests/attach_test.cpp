/* Hotspot clicks: temporary files, raw copies, the open-attachment message. */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "reader/context.h"
#include "tempdir.h"
#include "testhost.h"

namespace {

const std::string kPartHeader =
    "Content-Type: application/octet-stream; name=\"a.bin\"\n"
    "Content-Transfer-Encoding: 7bit\n\n";

/* A multipart message whose one attachment row is exactly rowLength bytes. */
std::string withAttachment(size_t rowLength, std::string *row) {
  std::string head = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                     "--b\nContent-Type: text/plain\n\nhello\n--b\n";
  std::string bodyText;
  // The 1 counts the closing newline. The header takes 86 bytes, so a rowLength of 100 gets 13
  // letters; below 87 no letter is added and the row stays at 87 bytes.
  for (size_t i = 0; kPartHeader.size() + bodyText.size() + 1 < rowLength; ++i)
    bodyText += (char)('a' + i % 26);
  *row = kPartHeader + bodyText + "\n";
  return head + *row + "--b--\n";
}

// The caller must pair each call with mimePlatformUnlockHandle.
MimeContext *lock(MimeHandle h) {
  return static_cast<MimeContext *>(mimePlatformLockHandle(h));
}

using th::TempDir;

TEST(Hotspot, RawCopyReadsInBlocksAndWritesOnlyTheRow) {
  TempDir temp;
  // 1023 and 1024 stand on either side of the switch to block reads; 1500 and 3000 end in a partly
  // filled block.
  for (size_t length : {1500u, 1023u, 1024u, 3000u}) {
    std::string row;
    th::Doc doc(withAttachment(length, &row));
    doc.fillAll();
    ASSERT_EQ(row.size(), length);
    // The copy must outlast the click, since stat reads its mode below; the loop then unlinks it
    // itself.
    doc.services.removeFiles = false;
    // Drops the reads made by the fill, so that only the click's are compared.
    doc.stream.reads.clear();
    doc.click(0);
    ASSERT_EQ(doc.services.messages.size(), 1u) << length;
    const th::Message &m = doc.services.messages[0];
    EXPECT_EQ(m.message, 0x1601u);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.contents, row) << length;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(m.path.rfind(temp.path + "/zq", 0), 0u) << m.path;
    struct stat st;
    ASSERT_EQ(stat(m.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    /* Below 1,024 bytes one exact read; otherwise blocks of 1,024. */
    std::vector<int32_t> asked;
    for (const th::ReadCall &r : doc.stream.reads) asked.push_back(r.asked);
    std::vector<int32_t> expected;
    if (length < 1024) expected = {(int32_t)length};
    // The request stays at 1,024 even when less is left: 1500 expects two reads and 3000 three.
    // Taking the minimum keeps the unsigned left from wrapping past zero.
    for (size_t left = length; length >= 1024 && left > 0; left -= std::min<size_t>(left, 1024))
      expected.push_back(1024);
    EXPECT_EQ(asked, expected) << length;
    unlink(m.path.c_str());
  }
}

TEST(Hotspot, IndicesThatNameNoRowDoNothing) {
  TempDir temp;
  std::string row;
  th::Doc doc(withAttachment(100, &row));
  doc.click(0); /* before any fill: no rows yet */
  doc.fillAll();
  // Only index 0 names a row here, so 1 is the first past the end.
  for (int32_t index : {-1, 1, 2, 1 << 30, INT32_MIN}) doc.click(index);
  EXPECT_TRUE(doc.services.messages.empty());
  // Covers the fills as well as the clicks: nothing in the whole test may seek.
  EXPECT_TRUE(doc.stream.seeks.empty());
}

TEST(Hotspot, RowOpenAtTheEndEndsWithTheDocument) {
  TempDir temp;
  /* The message body itself is the only attachment, closed by no delimiter. */
  th::Doc doc("Mime-Version: 1.0\nContent-Type: application/octet-stream\n\nbinary\n");
  doc.fillAll();
  doc.click(0);
  ASSERT_EQ(doc.services.messages.size(), 1u);
  EXPECT_TRUE(doc.services.messages[0].existed);
  // The row starts at its Content-Type line, so Mime-Version is not copied.
  EXPECT_EQ(doc.services.messages[0].contents,
            "Content-Type: application/octet-stream\n\nbinary\n");
}

TEST(Hotspot, NegativeRowLengthGivesAnEmptyFileWithoutReading) {
  TempDir temp;
  std::string row;
  th::Doc doc(withAttachment(100, &row));
  doc.fillAll();
  // Damages the stored row directly, after the fill that recorded it, and unlocks before the click
  // uses the handle.
  lock(doc.handle)->rows.entries[0].length = -5;
  mimePlatformUnlockHandle(doc.handle);
  doc.stream.reads.clear();
  doc.click(0);
  ASSERT_EQ(doc.services.messages.size(), 1u);
  EXPECT_EQ(doc.services.messages[0].contents, "");
  EXPECT_TRUE(doc.stream.reads.empty());
}

TEST(Hotspot, ClickBetweenFillsLeavesTheDisplayUnchanged) {
  TempDir temp;
  std::string msg = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n";
  for (int i = 0; i < 40; ++i)
    msg += "--b\n" + kPartHeader + std::string(200, 'x') + "\n--b\nContent-Type: text/plain\n\n" +
           std::string(300, 'y') + "\n";
  // The same message converted with no clicks, to compare with.
  std::string reference = th::convert(msg);
  th::Doc doc(msg);
  for (int i = 0; doc.fill().result == 1; ++i) {
    doc.click(0);
    // Row i may not have been reached yet, in which case the click must do nothing.
    doc.click(i);
  }
  EXPECT_EQ(doc.output(), reference);
  // Shows that clicks did open rows, without which the equal output would prove little.
  EXPECT_GT(doc.services.messages.size(), 5u);
}

TEST(Hotspot, UnsetTempStillMakesAFile) {
  // Changes the environment of the whole process, so no TempDir is made in this test.
  unsetenv("TEMP");
  std::string row;
  th::Doc doc(withAttachment(50, &row));
  doc.fillAll();
  doc.click(0);
  ASSERT_EQ(doc.services.messages.size(), 1u);
  EXPECT_EQ(doc.services.messages[0].contents, row);
}

TEST(Hotspot, Base64IsDecodedByTheDecoderLibrary) {
  TempDir temp;
  std::string msg =
      "Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
      "--XX\r\nContent-Type: text/plain\r\n\r\nHello\r\n"
      "--XX\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nAAEC/w==\r\n--XX--\r\n";
  th::Doc doc(msg);
  doc.fillAll();
  doc.click(0);
  ASSERT_EQ(doc.services.messages.size(), 1u);
  // The length is given because the first byte is zero, at which a plain C string would end.
  // Unlike the 7bit rows, the file holds the decoded body without its header lines.
  EXPECT_EQ(doc.services.messages[0].contents, std::string("\x00\x01\x02\xff", 4));
}

} // namespace
