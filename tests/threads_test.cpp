/*
 * Contexts of different threads at once, through the shipped library: each
 * thread creates contexts, converts messages, clicks every label and frees
 * them, over and over, and must see exactly what a single thread sees.  The
 * ThreadSanitizer build runs it too.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "testhost.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;

/* The samples, and multipart messages of a few chunks with several base64
 * and raw attachments, so that fills and clicks cross chunk boundaries. */
std::vector<std::string> messages() {
  std::vector<std::string> all;
  std::vector<std::string> names;
  if (DIR *dir = opendir(MIME_TEST_SAMPLES_DIR)) {
    while (dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string &name : names)
    all.push_back(th::readFile(std::string(MIME_TEST_SAMPLES_DIR "/") + name));
  for (int parts = 1; parts <= 6; ++parts) {
    std::string m = "Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < parts; ++i) {
      m += "--b\r\nContent-Type: text/plain\r\n\r\n" + std::string(700 * parts, 'a' + i) + "\r\n";
      bool base64 = (i + parts) % 2 == 0;
      m += "--b\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) +
           "\"\r\nContent-Transfer-Encoding: " + (base64 ? "base64" : "7bit") + "\r\n\r\n";
      for (int line = 0; line < 20 * parts; ++line) m += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n";
    }
    all.push_back(m + "--b--\r\n");
  }
  return all;
}

/* What a host sees of one message: the token bytes, then every click's
 * message and file contents. */
std::string run(const std::string &message) {
  th::Doc doc(message);
  if (doc.handle == 0) return "no context";
  doc.fillAll();
  std::string seen = doc.output();
  std::string error;
  int32_t labels = 0;
  for (const th::Token &t : th::parseTokens(seen, &error))
    if (t.code == 0x11 && t.begin) ++labels;
  for (int32_t row = 0; row < labels; ++row) doc.click(row);
  for (const th::Message &m : doc.services.messages)
    seen += "\n" + std::to_string(m.message) + " " + std::to_string(m.wParam) + " " + m.contents;
  return seen;
}

TEST(Threads, EachThreadSeesWhatOneThreadSees) {
  const std::vector<std::string> inputs = messages();
  ASSERT_GE(inputs.size(), (size_t)kThreads);
  std::vector<std::string> expected;
  for (const std::string &m : inputs) expected.push_back(run(m));

  /* Thread t starts at message t, so that different messages run at once. */
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < inputs.size(); ++i) {
          size_t m = (i + (size_t)t) % inputs.size();
          if (run(inputs[m]) != expected[m]) ++mismatches[t];
        }
    });
  for (std::thread &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace
