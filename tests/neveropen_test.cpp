/* What the hosts never open: the shared table of cases, and the parts of
 * an attachment the verdict reads beyond one name. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "neveropen.h"
#include "neveropencases.h"
#include "platform.h"
#include "tempdir.h"

namespace {

TEST(NeverOpen, EveryCaseOfTheTable) {
  std::vector<NeverOpenCase> cases = readNeverOpenCases(MIME_TEST_NEVEROPEN_CASES);
  ASSERT_GT(cases.size(), 300u);
  for (const NeverOpenCase &c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.verdictName + " " + c.name);
    ASSERT_NE(c.verdictName.rfind("malformed:", 0), 0u) << c.verdictName;
    mv::Refusal r = mv::refusalFor(c.name, c.type, c.head);
    EXPECT_EQ(static_cast<int>(r.hazard), static_cast<int>(c.verdict)) << r.reason;
    EXPECT_EQ(r.reason.empty(), c.verdict == mv::Hazard::None) << r.reason;
  }
}

/* The reasons the user reads name what would happen. */
TEST(NeverOpen, Reasons) {
  EXPECT_EQ(mv::refusalFor("invoice.pdf", "", "MZ").reason, "it holds a program");
  EXPECT_EQ(mv::refusalFor("page.HTML", "", "").reason,
            "it is an html document: its scripts would run in the browser (.html)");
  EXPECT_EQ(mv::refusalFor("x", "text/html; charset=utf-8", "").reason,
            "it is an html document: its scripts would run in the browser (its type is text/html)");
  EXPECT_EQ(mv::refusalFor("report.pdf.", "", "").reason,
            "its name ends in a dot or a blank, which hides its real end");
}

/* A name's bidi controls are shown, not obeyed. */
TEST(NeverOpen, VisibleNames) {
  EXPECT_EQ(mv::visibleName("invoice\xe2\x80\xae" "fdp.exe"), "invoice<U+202E>fdp.exe");
  EXPECT_EQ(mv::visibleName("a\xd8\x9c" "b\xe2\x81\xa9"), "a<U+061C>b<U+2069>");
  EXPECT_EQ(mv::visibleName("caf\xc3\xa9 \xe2\x80\x94 x"), "caf\xc3\xa9 \xe2\x80\x94 x");
}

mv::Label labelNamed(const std::string &name) {
  mv::Label label{};
  label.number = 1;
  label.hasName = !name.empty();
  label.name = name;
  return label;
}

/* A label's name cut by the reader may end in a blank: only its whole
 * forms count as hiding their end. */
TEST(NeverOpen, CutLabelNames) {
  std::string cut(mv::kLabelNameMax - 1, 'a');
  cut += ' ';
  EXPECT_EQ(mv::refusalForAttachment(labelNamed(cut), {}).hazard, mv::Hazard::None);
  std::string whole = "photo.jpg ";
  EXPECT_EQ(mv::refusalForAttachment(labelNamed(whole), {}).hazard, mv::Hazard::HiddenEnd);
  mv::FoundName found;
  found.header = "report.pdf.";
  EXPECT_EQ(mv::refusalForAttachment(labelNamed(cut), found).hazard, mv::Hazard::HiddenEnd);
  found = {};
  found.type = "application/x-msdownload";
  EXPECT_EQ(mv::refusalForAttachment(labelNamed("a.dat"), found).hazard, mv::Hazard::Program);
  /* A uuencoded block's own name. */
  EXPECT_EQ(mv::refusalForAttachment(labelNamed(""), {}, "", "tool.exe").hazard,
            mv::Hazard::Program);
}

/* The saved copy: its first bytes, and a zip's directory at the end of a
 * file longer than what is read from its start. */
TEST(NeverOpen, WhatTheCopyHolds) {
  th::TempDir dir;
  std::string program = dir.path + "/invoice.pdf";
  FILE *f = fopen(program.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("MZ rest", f);
  fclose(f);
  EXPECT_EQ(mv::refusalForAttachment(labelNamed("invoice.pdf"), {}).hazard, mv::Hazard::None);
  EXPECT_EQ(mv::refusalForAttachment(labelNamed("invoice.pdf"), {}, program).hazard,
            mv::Hazard::Program);

  std::string zip = dir.path + "/photos.zip";
  f = fopen(zip.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  /* One entry whose size comes after its data, then filler, then the
   * central directory naming a program. */
  std::string local("PK\x03\x04\x14\x00\x08\x00", 8);
  local.append(18, '\0');
  local += std::string("\x05\x00\x00\x00", 4) + "a.jpg";
  std::string central("PK\x01\x02", 4);
  central.append(24, '\0');
  central += std::string("\x07\x00", 2);
  central.append(16, '\0');
  central += "run.exe";
  fwrite(local.data(), 1, local.size(), f);
  std::string filler(3 * mv::kSniffBytes, 'x');
  fwrite(filler.data(), 1, filler.size(), f);
  fwrite(central.data(), 1, central.size(), f);
  fclose(f);
  mv::Refusal r = mv::refusalForAttachment(labelNamed("photos.zip"), {}, zip);
  EXPECT_EQ(r.hazard, mv::Hazard::Program) << r.reason;
  EXPECT_EQ(r.reason, "it is an archive that holds a program (run.exe)");
}

/* A copy handed out is never executable. */
TEST(NeverOpen, CopiesCarryNoExecutableBit) {
  th::TempDir dir;
  std::string path = dir.path + "/tool";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  chmod(path.c_str(), 0755);
  mv::markAsDownloaded(path);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(mv::removeDownloaded(path));
}

} // namespace
