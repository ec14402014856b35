/*
 * readerhtml.cpp -- the reader's html text of one part.
 */
#include "readerhtml.h"

#include "tokens.h"

namespace mv {

namespace {

// Gathers the output of successive fill calls in one string, so that the tokens are parsed from
// the whole and not call by call.
class Collect : public FillHandler {
public:
  void fillCall(const FillCall &call, const unsigned char *bytes) override {
    if (call.outLen > 0) output.append(reinterpret_cast<const char *>(bytes), (size_t)call.outLen);
  }
  std::string output;
};

// Ten or more '=' and nothing else: nine are too few, and one other character, even a space, rules
// the run out.
bool isSeparator(std::string_view text) {
  return text.size() >= 10 && text.find_first_not_of('=') == std::string_view::npos;
}

} // namespace

std::vector<std::string> readerHtmlLines(const ReaderLibrary &reader, const std::string &html) {
  InputSource source;
  // The html gets a header of its own, so the reader takes it for a whole message; the empty line
  // ends that header.
  const std::string header = "Content-Type: text/html; charset=utf-8\r\n\r\n";
  source.memory.assign(header.begin(), header.end());
  source.memory.insert(source.memory.end(), html.begin(), html.end());
  openMemoryInput(&source, "html part");
  std::string error;
  Session session(reader);
  session.askForText(TextCharset::Utf8, MIME_OPTION_HTML_TEXT);
  if (session.open(&source, &error) != OpenResult::Ok) return {};
  Collect collect;
  session.fill(collect, nullptr, nullptr);
  TokenStream stream = parseTokens(reinterpret_cast<const unsigned char *>(collect.output.data()),
                                   collect.output.size());
  /* The text between the separator's empty line and the part's label. */
  std::vector<std::string> lines;
  std::string line;
  bool body = false, skipEmpty = false;
  for (const Token &t : stream.tokens) {
    if (t.kind == TokenKind::HotspotBegin) break;
    // Runs before the separator are dropped. Once body is set, a row of '=' in the html itself is
    // kept as text.
    if (t.kind == TokenKind::Text && !body) {
      body = skipEmpty = isSeparator(t.text);
      continue;
    }
    if (!body) continue;
    if (t.kind == TokenKind::Text) line += t.text;
    if (t.kind != TokenKind::Break) continue;
    // The first break after the separator ends the separator's own line, which would otherwise
    // become an empty first line.
    if (!skipEmpty) lines.push_back(line);
    skipEmpty = false;
    line.clear();
  }
  /* The label's own break before it. */
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

} // namespace mv
