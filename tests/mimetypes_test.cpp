// The extension of a nameless attachment: the system's table of media
// types first, the built-in table where it has no entry or there is none.
#include <gtest/gtest.h>

#include "mimetypes.h"

namespace {

const char kTable[] = "# a comment line\n"
                      "application/pdf\t\t\t\tpdf\n"
                      "image/jpeg\t\t\t\tjpeg jpg jpe\n"
                      "text/plain txt asc # trailing comment\n"
                      "application/x-nothing\n"
                      "  image/x-indented  xin\r\n"
                      "image/jpeg jfif\n"
                      "application/x-mv-test mvtest";

TEST(MediaTypes, TableFirstThenBuiltIn) {
  const mv::TypeTable system = mv::readTypeTable(kTable);
  const mv::TypeTable none;
  struct Case {
    const char *type, *withTable, *withoutTable;
  } cases[] = {
      {"image/jpeg", "jpeg", "jpg"}, // the first line of a type, its first extension
      {"IMAGE/JPEG", "jpeg", "jpg"},
      {"text/plain; charset=utf-8", "txt", "txt"},
      {"application/pdf", "pdf", "pdf"},
      {"image/gif", "gif", "gif"}, // not in the table: the built-in one's
      {"image/png", "png", "png"},
      {"application/zip", "zip", "zip"},
      {"text/html", "html", "html"},
      {"message/rfc822", "eml", "eml"},
      {"application/x-mv-test", "mvtest", ""}, // the last line, without a line end
      {"image/x-indented", "xin", ""},
      {"application/x-nothing", "", ""}, // a type without extensions is none
      {"application/x-unknown", "", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mv::extensionIn(system, c.type), c.withTable) << c.type;
    EXPECT_EQ(mv::extensionIn(none, c.type), c.withoutTable) << c.type;
  }
}

} // namespace
