/* What a converted message shows, for the tests of whole messages. */
#include "views.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace th {

/* The display after the message's header block and its empty line: text as
 * it is, a break as "\n", a label as "[its runs]". */
std::string view(const std::string &output) {
  std::string error;
  std::vector<Token> tokens = parseTokens(output, &error);
  EXPECT_TRUE(error.empty()) << error;
  std::string shown;
  bool body = false, label = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token &t = tokens[i];
    if (!body) {
      body = t.code == MIME_TK_TEXT && t.text == std::string(60, '=');
      if (body && i + 1 < tokens.size() && tokens[i + 1].code == MIME_TK_BREAK) ++i;
      continue;
    }
    if (t.code == MIME_TK_HOTSPOT) {
      label = t.begin;
      shown += label ? "[" : "]";
    } else if (t.code == MIME_TK_TEXT) {
      shown += t.text;
    } else if (t.code == MIME_TK_BREAK) {
      shown += "\n";
    }
  }
  return shown.compare(0, 1, "\n") == 0 ? shown.substr(1) : shown;
}

std::string view(Doc &doc) {
  doc.fillAll();
  return view(doc.output());
}

std::string viewOf(const std::string &message) {
  Doc doc(message);
  return view(doc);
}

MimeContext *lock(MimeHandle h) {
  return static_cast<MimeContext *>(mimePlatformLockHandle(h));
}

/* The rows the reader kept, as "start+length" each; every one must lie
 * inside the document. */
std::string rows(Doc &doc) {
  MimeContext *ctx = lock(doc.handle);
  std::string list;
  int32_t n = ctx->rows.entryCount + (ctx->rows.entryOpen ? 1 : 0);
  for (int32_t i = 0; i < n && ctx->rows.entries != nullptr; ++i) {
    const AttachmentEntry &row = ctx->rows.entries[i];
    EXPECT_GE(row.start, 0);
    EXPECT_GE(row.length, 0);
    EXPECT_LE((size_t)row.start + (size_t)row.length, doc.stream.data.size());
    list += (list.empty() ? "" : " ") + std::to_string(row.start) + "+" +
            std::to_string(row.length) + (i == ctx->rows.entryCount ? "(open)" : "");
  }
  mimePlatformUnlockHandle(doc.handle);
  return list;
}

/* One row, from offset start to end, as rows() lists it. */
std::string row(size_t start, size_t end) {
  return std::to_string(start) + "+" + std::to_string(end - start);
}


void expectViews(const std::vector<Case> &cases) {
  for (const Case &k : cases) EXPECT_EQ(viewOf(k.message), k.shown) << k.name;
}

} // namespace th
