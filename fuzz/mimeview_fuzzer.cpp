/*
 * mimeview's side of the token stream, on arbitrary bytes (what a broken or
 * hostile reader library could hand it): the bytes cut into pieces the way
 * fill calls cut them and fed to TokenReader::feed, as mimeview does; the
 * labels collected, the renderers run, and a file name made from each label;
 * the same bytes are also read as a message around a row for the name a
 * part's header block gives.
 *
 * Input: 4 control bytes, then the token bytes.  The controls give the
 * pieces in turn, cycling: an odd value first feeds an empty piece; value
 * >> 1 is the piece's length, 0 meaning all the rest.
 *
 * Whatever the cuts, the tokens must be those of the bytes fed whole, follow
 * each other and stay inside the bytes (a run's text being the bytes at its
 * offset); parsing stops at the first byte that is no whole token; every
 * renderer copes with what it got, and every file name stays inside the
 * target directory.  The header block lies inside the bytes, and its name
 * is UTF-8 and no longer than its limit.
 */
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "charset.h"
#include "fuzzhost.h"
#include "host.h"
#include "names.h"
#include "partname.h"
#include "render.h"
#include "tokens.h"

extern "C" const size_t mimeFuzzControlBytes = 4;

namespace {

/* The renderers over a stream held in memory, as mimeview runs them over
 * a stream as it comes. */
mv::StreamEnd endOf(const mv::TokenStream &stream) {
  return {stream.complete, stream.errorOffset, stream.error};
}

void renderAll(mv::Renderer &renderer, const mv::TokenStream &stream) {
  for (const mv::Token &token : stream.tokens) renderer.token(token);
  renderer.finish(endOf(stream));
}

std::string renderText(const mv::TokenStream &stream, bool ansi, bool utf8 = false,
                       bool decodeHeaders = false) {
  mv::StringOutput out;
  mv::TextRenderer renderer(out, ansi, utf8, decodeHeaders);
  renderAll(renderer, stream);
  return out.text;
}

std::string renderHtml(const mv::TokenStream &stream, const std::vector<mv::Label> &labels,
                       const std::vector<std::string> &labelFiles,
                       const std::string &fallbackTitle, const char *generator) {
  mv::PageFacts facts;
  for (const mv::Token &token : stream.tokens) facts.token(token);
  mv::StringOutput out;
  mv::HtmlRenderer renderer(out, facts, labels, labelFiles, fallbackTitle, generator);
  renderAll(renderer, stream);
  return out.text;
}

std::string renderListing(const mv::TokenStream &stream, const mv::Conversion &conversion,
                          const std::string &inputName) {
  mv::StringOutput out;
  mv::ListingRenderer renderer(out, inputName, conversion.bytes.size(), conversion.calls.size());
  /* Every call is waiting from the start; each is announced at its offset. */
  for (const mv::FillCall &call : conversion.calls) renderer.fillCall(call);
  renderAll(renderer, stream);
  return out.text;
}

void checkName(const std::string &name) {
  FZ_CHECK(!name.empty(), "an empty file name");
  FZ_CHECK(name.find('/') == std::string::npos && name.find('\\') == std::string::npos,
           "a directory in the name " + name);
  FZ_CHECK(name != "." && name != "..", name);
  FZ_CHECK(name[0] != '.' && name[0] != ' ', "a leading dot or space: " + name);
  for (unsigned char c : name) FZ_CHECK(c >= 0x20 && c != 0x7F, "a control byte in " + name);
}

/* Keeps every token the reader hands over.  A text run is checked against
 * the bytes at its offset and then points there, since the reader's own
 * view lives only for the call. */
class Recorder : public mv::TokenHandler {
public:
  Recorder(const char *bytes, size_t size) : bytes_(bytes), size_(size) {}
  void token(const mv::Token &t) override {
    FZ_CHECK(t.offset == end_ && t.size > 0, "tokens do not follow each other");
    end_ += t.size;
    FZ_CHECK(end_ <= size_, "a token runs past the bytes");
    mv::Token kept = t;
    if (t.kind == mv::TokenKind::Text) {
      FZ_CHECK(t.size == 5 + t.text.size(), "a run's size is not its text's");
      std::string_view there(bytes_ + t.offset + 5, t.text.size());
      FZ_CHECK(there == t.text, "a run's text is not the bytes it came from");
      kept.text = there;
    }
    tokens.push_back(kept);
    labels.token(kept);
  }
  size_t end() const { return end_; }

  std::vector<mv::Token> tokens;
  mv::LabelCollector labels;

private:
  const char *bytes_;
  size_t size_;
  size_t end_ = 0;
};

bool sameToken(const mv::Token &a, const mv::Token &b) {
  if (a.kind != b.kind || a.offset != b.offset || a.size != b.size || a.text != b.text ||
      a.byte != b.byte || memcmp(a.words, b.words, sizeof a.words) != 0 ||
      a.stops.size() != b.stops.size())
    return false;
  for (size_t i = 0; i < a.stops.size(); ++i)
    if (a.stops[i].kind != b.stops[i].kind || a.stops[i].position != b.stops[i].position)
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Controls c{data, size};
  uint8_t cuts[4] = {c.next(), c.next(), c.next(), c.next()};
  fz::Input input(c.rest(), c.restSize());
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(input.bytes);
  const size_t n = input.size;

  /* The bytes whole, then in the pieces the controls give. */
  Recorder whole(input.bytes, n);
  mv::TokenReader wholeReader;
  wholeReader.feed(bytes, n, whole);
  wholeReader.finish();

  Recorder cut(input.bytes, n);
  mv::TokenReader reader;
  for (size_t at = 0, k = 0; at < n; ++k) {
    uint8_t control = cuts[k % 4];
    if (control & 1) reader.feed(bytes + at, 0, cut);
    size_t piece = control >> 1 ? control >> 1 : n - at;
    if (piece > n - at) piece = n - at;
    reader.feed(bytes + at, piece, cut);
    at += piece;
  }
  reader.finish();

  FZ_CHECK(cut.tokens.size() == whole.tokens.size(), "the cuts change the tokens");
  for (size_t i = 0; i < cut.tokens.size(); ++i)
    FZ_CHECK(sameToken(cut.tokens[i], whole.tokens[i]), "the cuts change a token");
  FZ_CHECK(reader.complete() == wholeReader.complete() &&
               reader.errorOffset() == wholeReader.errorOffset() &&
               reader.error() == wholeReader.error(),
           "the cuts change the end of the stream");
  if (reader.complete()) FZ_CHECK(cut.end() == n, "complete, yet bytes are left");
  else FZ_CHECK(reader.errorOffset() == cut.end() && cut.end() < n,
                "the error is not where parsing stopped");

  const std::vector<mv::Label> &labels = cut.labels.labels();
  std::vector<std::string> files;
  std::set<std::string> taken;
  for (const mv::Label &label : labels) {
    std::string name = mv::uniqueName(mv::safeName(label), &taken);
    checkName(name);
    files.push_back(name);
  }
  for (const mv::PlannedSave &save : mv::planSaves(labels)) checkName(save.name);

  mv::TokenStream stream;
  stream.tokens = cut.tokens;
  stream.complete = reader.complete();
  stream.errorOffset = reader.errorOffset();
  stream.error = reader.error();
  renderText(stream, false);
  renderText(stream, true);
  /* For a UTF-8 terminal every byte is made UTF-8: runs read as
   * windows-1252, encoded words decoded in any charset. */
  FZ_CHECK(mv::isUtf8(renderText(stream, true, true, true)), "text for UTF-8 is not UTF-8");
  for (const mv::Label &label : labels)
    FZ_CHECK(mv::isUtf8(mv::decodeName(label.name)), "a decoded name is not UTF-8");
  /* The row where the first control puts it in the bytes. */
  std::string_view message(input.bytes, n);
  for (bool atMessageStart : {false, true}) {
    std::string_view block = mv::headerBlockAround(message, n * cuts[0] / 256, atMessageStart);
    FZ_CHECK(block.data() >= message.data() &&
                 block.data() + block.size() <= message.data() + message.size(),
             "the header block is not inside the bytes");
    std::string name = mv::headerBlockName(block);
    FZ_CHECK(mv::isUtf8(name) && name.size() <= mv::kPartNameMax, "a bad header block name");
    std::string safe = mv::safeCandidate(name);
    if (!safe.empty()) checkName(safe);
  }
  renderHtml(stream, labels, files, "fuzz", "mimeview fuzz");
  mv::Conversion conversion;
  conversion.bytes.assign(bytes, bytes + n);
  renderListing(stream, conversion, "fuzz");
  return 0;
}
