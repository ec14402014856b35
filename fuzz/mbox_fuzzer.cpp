/*
 * mimeview's mbox splitter on arbitrary bytes, fed in the pieces the
 * control bytes give: the messages are those of the bytes fed whole, in
 * order, each begun and ended once, and their bytes add up to no more
 * than the input's (separators and one ">" of each quote are dropped,
 * nothing is added).
 *
 * Input: 4 control bytes, then the mailbox.  Each control in turn (cycling)
 * is a piece's length, 0 meaning all the rest.
 */
#include <string>
#include <vector>

#include "fuzzhost.h"
#include "mailbox.h"

extern "C" const size_t mimeFuzzControlBytes = 4;

namespace {

class Collect : public mv::MboxParser::Sink {
public:
  void begin(uint64_t offset, bool) override {
    FZ_CHECK(messages.empty() || offset >= last, "messages out of order");
    last = offset;
    messages.emplace_back();
  }
  void data(const char *bytes, size_t n) override {
    FZ_CHECK(!messages.empty(), "data before a message began");
    messages.back().append(bytes, n);
  }
  void end() override { ++ended; }
  std::vector<std::string> messages;
  uint64_t last = 0;
  size_t ended = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t cuts[4] = {c.next(), c.next(), c.next(), c.next()};
  fz::Input input(c.rest(), c.restSize());
  std::vector<std::string> whole = mv::splitMbox(std::string_view(input.bytes, input.size));

  Collect cut;
  mv::MboxParser parser(cut);
  for (size_t at = 0, k = 0; at < input.size; ++k) {
    size_t piece = cuts[k % 4] ? cuts[k % 4] : input.size - at;
    if (piece > input.size - at) piece = input.size - at;
    parser.feed(input.bytes + at, piece);
    at += piece;
  }
  parser.finish();
  FZ_CHECK(cut.messages == whole, "the pieces change the messages");
  FZ_CHECK(cut.ended == cut.messages.size(), "a message did not end");
  size_t total = 0;
  for (const std::string &m : whole) total += m.size();
  FZ_CHECK(total <= input.size, "the messages hold more than the mailbox");
  return 0;
}
