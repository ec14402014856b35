/*
 * Faults from the host and the platform: failing and short reads at every
 * call position, failing seeks, the attachment table failing at binding
 * and at each growth, a failing decoder, an unusable TEMP and a full disk
 * (failed context creations are in reader_test).  Every case ends with the documented
 * result, frees every block and handle, sends the open-attachment message
 * only for a file that was written, and leaves no file behind for a failure.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base64.h"
#include "live.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "reader/context.h"
#include "tempdir.h"
#include "testhost.h"

namespace {

/* ---- Helpers -------------------------------------------------------------- */

using th::filesIn;
using th::HookReset;
using th::Live;
using th::TempDir;

const char kBase64Bytes[] = "The quick brown fox jumps over the lazy dog, twice over. ";

std::string repeated(const std::string &unit, size_t size) {
  std::string s;
  while (s.size() < size) s += unit;
  s.resize(size);
  return s;
}

/* A multipart message over several chunks: a text part, then one part per
 * encoding given, each with a body of bodySize bytes (before encoding). */
std::string mixed(const std::vector<std::string> &encodings, size_t bodySize) {
  std::string m =
      "From: someone@example.com\r\nMime-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"=-B-=\"\r\n\r\npreamble\r\n"
      "--=-B-=\r\nContent-Type: text/plain\r\n\r\n" +
      repeated("Some text, a line of it.\r\n", 26 * 240) + "\r\n";
  int n = 0;
  for (const std::string &enc : encodings) {
    m += "--=-B-=\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(++n) +
         ".bin\"\r\nContent-Transfer-Encoding: " + enc + "\r\n\r\n";
    std::string body = repeated(kBase64Bytes, bodySize);
    m += enc == "base64" ? th::base64Encode(body) : repeated("raw attachment line\r\n", bodySize);
    m += "\r\n";
  }
  return m + "--=-B-=--\r\n";
}

/* Plain text without a single delimiter: chunked any way, it shows the
 * same text. */
std::string plainText() {
  std::string m = "Subject: a long note\nFrom: a@b.c\n\n";
  for (int i = 0; i < 600; ++i) m += "line " + std::to_string(i) + " of a plain note\n";
  return m;
}

/* What the output says, however it was cut into runs: text, a newline per
 * break, [n] per label. */
std::string shownText(const std::string &output) {
  std::string error, shown;
  for (const th::Token &t : th::parseTokens(output, &error)) {
    if (t.code == MIME_TK_TEXT) shown += t.text;
    if (t.code == MIME_TK_BREAK) shown += '\n';
    if (t.code == MIME_TK_HOTSPOT && t.begin) shown += "[" + std::to_string(t.value) + "]";
  }
  EXPECT_EQ(error, "");
  return shown;
}

size_t labels(const std::string &output) {
  size_t n = 0;
  for (const th::Token &t : th::parseTokens(output, nullptr))
    n += t.code == MIME_TK_HOTSPOT && t.begin;
  return n;
}

/* Per-call faults the test host's stream does not have: the read with a
 * given number comes up short, the seek with a given number fails.  The
 * record hangs in a slot of the stream that the reader never uses. */
std::vector<int32_t> results(const th::Doc &doc) {
  std::vector<int32_t> r;
  for (const th::FillCall &c : doc.calls) r.push_back(c.result);
  return r;
}

std::vector<int32_t> percents(const th::Doc &doc) {
  std::vector<int32_t> p;
  for (const th::FillCall &c : doc.calls) p.push_back(c.percent);
  return p;
}

/* ---- Reads ------------------------------------------------------------------ */

/* A read that fails is the end of the stream: at every call position the
 * conversion is exactly the one of a stream that ends there. */
TEST(ReadFaults, FailedReadAtEveryPositionEndsTheDocumentThere) {
  HookReset reset;
  TempDir temp;
  const std::string msg = mixed({"7bit", "base64"}, 3000);
  th::Doc clean(msg);
  clean.fillAll();
  int reads = (int)clean.stream.reads.size();
  ASSERT_GE(reads, 5);
  for (int k = 0; k <= reads; ++k) {
    Live live;
    {
      th::Doc ended(msg);
      ended.stream.endReadAt = k;
      ended.fillAll();
      th::Doc failed(msg);
      failed.stream.failReadAt = k;
      failed.stream.endReadAt = k + 1;
      failed.fillAll();
      SCOPED_TRACE("read " + std::to_string(k) + " fails");
      EXPECT_EQ(failed.output(), ended.output());
      EXPECT_EQ(results(failed), results(ended));
      EXPECT_EQ(percents(failed), percents(ended));
      EXPECT_EQ(failed.calls.back().result, 0);
      if (k == 0) {
        EXPECT_EQ(failed.calls[0].outLen, 0); /* not even the prologue */
      }
      for (int32_t row = -1; row <= 3; ++row) failed.click(row);
      for (const th::Message &m : failed.services.messages) EXPECT_TRUE(m.existed);
    }
    live.expectAllFreed("read " + std::to_string(k) + " fails");
    EXPECT_TRUE(temp.empty());
  }
}

/* A stream that fails once and then goes on: the reader still finishes,
 * and every call's output stays well formed (the test host checks it). */
TEST(ReadFaults, StreamThatRecoversAfterAFailedReadStillFinishes) {
  HookReset reset;
  const std::string msg = mixed({"7bit"}, 2000);
  th::Doc clean(msg);
  clean.fillAll();
  for (int k = 0; k < (int)clean.stream.reads.size(); ++k) {
    Live live;
    {
      th::Doc doc(msg);
      doc.stream.failReadAt = k;
      doc.fillAll(1000);
      EXPECT_EQ(doc.calls.back().result, 0);
    }
    live.expectAllFreed("read " + std::to_string(k) + " fails once");
  }
}

/* A read that comes up short, at every call position and by various
 * amounts: nothing is lost or repeated, the text shown is the same. */
TEST(ReadFaults, ShortReadAtEveryPositionShowsTheSameText) {
  HookReset reset;
  const std::string msg = plainText();
  th::Doc clean(msg);
  clean.fillAll();
  const std::string expected = shownText(clean.output());
  int reads = (int)clean.stream.reads.size();
  ASSERT_GT(reads, 4);
  for (int k = 0; k < reads; ++k) {
    for (int32_t to : {1, 2, 254, 256, 3000, 3072}) {
      Live live;
      {
        th::Doc doc(msg);
        doc.stream.shortReadAt = k;
        doc.stream.shortReadTo = to;
        doc.fillAll(1000);
        SCOPED_TRACE("read " + std::to_string(k) + " delivers " + std::to_string(to));
        EXPECT_EQ(shownText(doc.output()), expected);
        EXPECT_EQ(doc.calls.back().result, 0);
        EXPECT_EQ(percents(doc).end()[-2], 100) << "the last chunk's progress";
      }
      live.expectAllFreed("short read");
    }
  }
}

/* Reads that come up short or fail while an attachment is copied.  A row
 * below 1,024 bytes is read at once and written only when it all came; a
 * longer one is read on after a short read.  A short copy is announced (the
 * document ended early), a failed read is not: its file is removed.  The
 * display goes on unchanged either way. */
TEST(ReadFaults, ShortAndFailedReadsWhileCopyingAnAttachment) {
  HookReset reset;
  const size_t kWhole = SIZE_MAX, kNotSent = SIZE_MAX - 1;
  struct Case {
    size_t bodySize;
    int readOfCopy;  /* which read of the copy */
    int32_t shortTo; /* what it delivers; below 0: it fails */
    size_t written;  /* bytes of the row in the file */
  } cases[] = {
      {20, 0, 5, 0},          {20, 0, 1, 0},         {200, 0, 1000, kWhole},
      {2000, 0, 10, kWhole},  {2000, 0, 1023, kWhole}, {2000, 1, 1, kWhole},
      {20, 0, -1, kNotSent},  {2000, 0, -1, kNotSent}, {2000, 1, -1, kNotSent},
  };
  for (const Case &c : cases) {
    TempDir temp;
    Live live;
    {
      const std::string msg = mixed({"7bit", "7bit"}, c.bodySize);
      th::Doc clean(msg);
      clean.fillAll();
      clean.click(0);
      ASSERT_EQ(clean.services.messages.size(), 1u);
      const std::string row = clean.services.messages[0].contents;

      th::Doc doc(msg);
      while (labels(doc.output()) == 0 && doc.fill().result == 1) {
      }
      int copyRead = (int)doc.stream.reads.size() + c.readOfCopy;
      if (c.shortTo < 0) {
        doc.stream.failReadAt = copyRead;
      } else {
        doc.stream.shortReadAt = copyRead;
        doc.stream.shortReadTo = c.shortTo;
      }
      doc.click(0);
      doc.fillAll();
      SCOPED_TRACE("row body " + std::to_string(c.bodySize) + ", read " +
                   std::to_string(c.readOfCopy) + " of the copy gives " +
                   std::to_string(c.shortTo));
      if (c.written == kNotSent) {
        EXPECT_TRUE(doc.services.messages.empty());
      } else {
        ASSERT_EQ(doc.services.messages.size(), 1u);
        EXPECT_EQ(doc.services.messages[0].contents,
                  c.written == kWhole ? row : row.substr(0, c.written));
      }
      EXPECT_EQ(doc.output(), clean.output());
    }
    live.expectAllFreed("faulty copy");
    EXPECT_TRUE(temp.empty());
  }
}

/* ---- Seeks -------------------------------------------------------------- */

/* The seek to the row fails (alone, or with every seek of the click):
 * nothing is sent, no file is left, and a click between fill calls does not
 * change the display.  When only the seek back fails, the file was written
 * and is announced; the display may then go wrong, but stays well formed
 * and the reader still finishes. */
TEST(SeekFaults, FailingSeeksSendNothingAndKeepTheDocumentSafe) {
  HookReset reset;
  const std::string msg = mixed({"7bit", "base64", "8bit"}, 1500);
  th::Doc clean(msg);
  clean.fillAll();
  enum { kEvery = -1 };
  for (int row = 0; row < 3; ++row) {
    for (int failing : {0, 1, (int)kEvery}) {
      TempDir temp;
      Live live;
      {
        th::Doc doc(msg);
        if (failing != kEvery) doc.stream.failSeekAt = failing;
        while (labels(doc.output()) <= (size_t)row && doc.fill().result == 1) {
        }
        doc.stream.failSeek = failing == kEvery;
        doc.click(row);
        doc.stream.failSeek = false;
        doc.fillAll();
        SCOPED_TRACE("row " + std::to_string(row) + ", seek " +
                     (failing == kEvery ? "every" : std::to_string(failing)) + " fails");
        if (failing != 1) {
          EXPECT_TRUE(doc.services.messages.empty());
          EXPECT_EQ(doc.output(), clean.output());
        } else {
          ASSERT_EQ(doc.services.messages.size(), 1u);
          EXPECT_TRUE(doc.services.messages[0].existed);
        }
        EXPECT_EQ(doc.calls.back().result, 0);
      }
      live.expectAllFreed("seek");
      EXPECT_TRUE(temp.empty());
    }
  }
}

/* ---- Memory ------------------------------------------------------------- */

/* The attachment table doubles when it is full: rows 1, 2, 4 and 8 grow
 * it; each growth fails in turn.  The document ends in that call (what it
 * showed before stays the clean output), the table is freed, and later
 * clicks have no effect.  Failing allocations from then on change nothing
 * more. */
TEST(MemoryFaults, AttachmentTableGrowthFailingAtEachStep) {
  HookReset reset;
  const std::vector<std::string> parts = {"7bit", "base64", "8bit", "base64", "quoted-printable",
                                          "7bit", "base64", "8bit", "base64"};
  const size_t growthRow[] = {1, 2, 4, 8};
  const std::string msg = mixed(parts, 400);
  th::Doc clean(msg);
  clean.fillAll();
  ASSERT_EQ(labels(clean.output()), parts.size());
  for (int sticky : {0, 1}) {
    for (size_t k = 0; k < 4; ++k) {
      TempDir temp;
      Live live;
      {
        th::Doc doc(msg); /* binds the document: the one-row table is there */
        mimePlatformHooks.failSticky = sticky;
        mimePlatformHooks.allocFailAfter = (int32_t)k; /* the growth for row k + 1 */
        doc.fillAll();
        mimePlatformHooks.allocFailAfter = -1;
        mimePlatformHooks.failSticky = 0;
        SCOPED_TRACE("growth " + std::to_string(k) + (sticky ? " and all after it" : "") + " fails");
        EXPECT_EQ(labels(doc.output()), growthRow[k]);
        EXPECT_EQ(doc.calls.back().result, 0);
        EXPECT_EQ(clean.output().compare(0, doc.output().size(), doc.output()), 0)
            << "the output before the failure is the clean one";
        MimeContext *ctx = static_cast<MimeContext *>(mimePlatformLockHandle(doc.handle));
        EXPECT_EQ(ctx->rows.entries, nullptr);
        mimePlatformUnlockHandle(doc.handle);
        for (int32_t row = -1; row <= (int32_t)parts.size(); ++row) doc.click(row);
        EXPECT_TRUE(doc.services.messages.empty());
      }
      live.expectAllFreed("table growth");
      EXPECT_TRUE(temp.empty());
    }
  }
}

/* The table cannot be had when the document is bound.  Once: the first row
 * allocates it and everything works.  For good: the first row cannot be
 * opened, the document ends there and clicks have no effect. */
TEST(MemoryFaults, TableMissingAtBinding) {
  HookReset reset;
  const std::string msg = mixed({"7bit", "base64"}, 300);
  th::Doc clean(msg);
  clean.fillAll();
  for (int sticky : {0, 1}) {
    TempDir temp;
    Live live;
    {
      mimePlatformHooks.failSticky = sticky;
      mimePlatformHooks.allocFailAfter = 0;
      th::Doc doc(msg);
      MimeContext *ctx = static_cast<MimeContext *>(mimePlatformLockHandle(doc.handle));
      EXPECT_EQ(ctx->rows.entries, nullptr);
      mimePlatformUnlockHandle(doc.handle);
      doc.click(0); /* no rows yet: ignored */
      doc.fillAll();
      mimePlatformHooks.allocFailAfter = -1;
      mimePlatformHooks.failSticky = 0;
      doc.click(0);
      doc.click(1);
      SCOPED_TRACE(sticky ? "for good" : "once");
      if (sticky) {
        EXPECT_EQ(labels(doc.output()), 0u);
        EXPECT_EQ(doc.calls.back().result, 0);
        EXPECT_TRUE(doc.services.messages.empty());
      } else {
        EXPECT_EQ(doc.output(), clean.output());
        EXPECT_EQ(doc.services.messages.size(), 2u);
      }
    }
    live.expectAllFreed("table at binding");
    EXPECT_TRUE(temp.empty());
  }
}

/* ---- The decoder library ------------------------------------------------ */

/* A decoder that writes part of the file, then fails. */
int32_t MIME_CALL halfWritingUnpack(MimeHostStream *, const char *path) {
  FILE *fp = fopen(path, "wb");
  if (fp != nullptr) {
    fputs("half a file", fp);
    fclose(fp);
  }
  return 3;
}

int32_t MIME_CALL failingUnpack(MimeHostStream *, const char *) { return 1; }

/* munpkmain fails (after writing part of the file, or at once, or on a
 * stream that fails under it) or is gone: nothing is sent, the file is
 * removed, the display is unchanged. */
TEST(DecoderFaults, FailingDecoderSendsNothingAndLeavesNoFile) {
  HookReset reset;
  const std::string msg = mixed({"base64", "7bit"}, 1200);
  th::Doc clean(msg);
  clean.fillAll();
  struct Case {
    const char *name;
    MimeUnpackMain unpack; /* replaces the decoder's entry point */
    bool replace;
    bool failRead;
  } cases[] = {
      {"writes half a file and fails", halfWritingUnpack, true, false},
      {"fails at once", failingUnpack, true, false},
      {"entry point gone", nullptr, true, false},
      {"the stream fails under it", nullptr, false, true},
  };
  for (const Case &c : cases) {
    TempDir temp;
    Live live;
    {
      th::Doc doc(msg);
      if (c.replace) {
        MimeContext *ctx = static_cast<MimeContext *>(mimePlatformLockHandle(doc.handle));
        ctx->host.decoderEntry = c.unpack;
        mimePlatformUnlockHandle(doc.handle);
      }
      while (labels(doc.output()) == 0 && doc.fill().result == 1) {
      }
      if (c.failRead) doc.stream.failReadAt = (int)doc.stream.reads.size();
      doc.click(0);
      doc.stream.failReadAt = -1;
      doc.fillAll();
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(doc.services.messages.empty());
      EXPECT_EQ(doc.output(), clean.output());
      doc.click(1); /* the raw row next to it still works */
      ASSERT_EQ(doc.services.messages.size(), 1u);
    }
    live.expectAllFreed(c.name);
    EXPECT_TRUE(temp.empty()) << c.name << ": a file was left";
  }
}

/* ---- Temporary files ------------------------------------------------------ */

/* With TEMP naming dir, no click before or after the document's end makes a
 * file or sends anything, and the document is shown all the same. */
void expectClicksSendNothing(const std::string &kind, const std::string &dir) {
  const std::string msg = mixed({"7bit", "base64"}, 300);
  setenv("TEMP", dir.c_str(), 1);
  Live live;
  {
    th::Doc doc(msg);
    doc.fill();
    for (int32_t row : {0, 1}) doc.click(row);
    doc.fillAll();
    for (int32_t row : {0, 1}) doc.click(row);
    SCOPED_TRACE(kind);
    EXPECT_TRUE(doc.services.messages.empty());
    EXPECT_EQ(doc.calls.back().result, 0);
    EXPECT_EQ(labels(doc.output()), 2u);
  }
  live.expectAllFreed(kind);
  EXPECT_TRUE(filesIn(dir).empty()) << kind;
}

TEST(TempFaults, TempThatNamesNoUsableDirectorySendsNothing) {
  HookReset reset;
  TempDir temp;
  expectClicksSendNothing("missing", temp.path + "/missing");
  std::string file = temp.path + "/file";
  FILE *fp = fopen(file.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  fclose(fp);
  expectClicksSendNothing("a file, not a directory", file);
  /* A directory there, but its path and a name beyond the reader's path
   * buffer: refused, never cut short. */
  std::string deep = temp.path;
  for (int level = 0; level < 2; ++level) {
    deep += "/" + std::string(150, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  expectClicksSendNothing("too long for a path", deep);
}

/* Runs this test binary again, as the user nobody, on the one test named;
 * its exit status, or -1 when setpriv cannot be started. */
int runAsNobody(const char *test) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  std::string filter = std::string("--gtest_filter=") + test;
  const char *argv[] = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                        self, filter.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "setpriv", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Root writes into read-only directories, so as root the case runs again
 * as an unprivileged user. */
TEST(TempFaults, ReadOnlyTempSendsNothing) {
  if (geteuid() == 0) {
    int status = runAsNobody("TempFaults.ReadOnlyTempSendsNothing");
    if (status == -1) GTEST_SKIP() << "as root, and setpriv cannot be run to drop that";
    EXPECT_EQ(status, 0) << "the case failed as the user nobody";
    return;
  }
  HookReset reset;
  TempDir temp;
  std::string dir = temp.path + "/read-only";
  ASSERT_EQ(mkdir(dir.c_str(), 0500), 0);
  std::string probe = dir + "/probe";
  int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
  if (fd >= 0) close(fd);
  ASSERT_LT(fd, 0) << "this user writes into read-only directories";
  expectClicksSendNothing("read-only", dir);
}

/* ---- A full disk ----------------------------------------------------------- */

/* Simulated two ways: the platform's file write fails (the raw copy), or
 * the process may not write files longer than a few bytes (the raw copy
 * and the decoder alike, as on a disk that is full). */
TEST(DiskFaults, FullDiskSendsNothingAndLeavesNoFile) {
  HookReset reset;
  const std::string msg = mixed({"7bit", "base64"}, 3000);
  struct Case {
    const char *name;
    int row;
    int writeFailAfter;
    rlim_t fileLimit; /* 0: none */
  } cases[] = {
      {"first write of the copy fails", 0, 0, 0},
      {"a later write of the copy fails", 0, 3, 0},
      {"the copy outgrows the disk", 0, -1, 100},
      {"the decoder outgrows the disk", 1, -1, 100},
  };
  for (const Case &c : cases) {
    TempDir temp;
    Live live;
    {
      th::Doc doc(msg);
      doc.fillAll();
      struct rlimit saved;
      getrlimit(RLIMIT_FSIZE, &saved);
      void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
      if (c.fileLimit) {
        struct rlimit small = saved;
        small.rlim_cur = c.fileLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      }
      mimePlatformHooks.writeFailAfter = c.writeFailAfter;
      doc.click(c.row);
      mimePlatformHooks.writeFailAfter = -1;
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, oldHandler);
      SCOPED_TRACE(c.name);
      EXPECT_TRUE(doc.services.messages.empty());
      EXPECT_TRUE(temp.empty()) << "a half-written file was left";
      doc.click(c.row); /* with room again, the same click works */
      ASSERT_EQ(doc.services.messages.size(), 1u);
      EXPECT_GT(doc.services.messages[0].contents.size(), c.fileLimit);
    }
    live.expectAllFreed(c.name);
    EXPECT_TRUE(temp.empty());
  }
}

} // namespace
