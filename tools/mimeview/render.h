/*
 * render.h -- the output formats: text (optionally with ANSI colours), a
 * self-contained HTML page and the token listing.  The raw format is the
 * token bytes themselves.
 *
 * Each renderer takes the tokens one at a time and writes as it goes, so
 * that a message of any size is shown with the memory of one fill call and
 * of the renderer's own state (the tab stops, the open segment, the calls
 * not yet announced).
 */
#ifndef MIMEVIEW_RENDER_H
#define MIMEVIEW_RENDER_H

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "tokens.h"

namespace mv {

class LineWrapper;

/* Where a renderer writes. */
class Output {
public:
  virtual ~Output() = default;
  virtual void write(const char *data, size_t size) = 0;
  void write(std::string_view text) { write(text.data(), text.size()); }
};

class StringOutput : public Output {
public:
  using Output::write;
  void write(const char *data, size_t size) override { text.append(data, size); }
  std::string text;
};

/* How the token stream ended: complete, or not a token at errorOffset. */
struct StreamEnd {
  bool complete = true;
  size_t errorOffset = 0;
  std::string error;
};

/* Tokens in, formatted bytes out.  fillCall() comes before the tokens of
 * that call, finish() once after the last token. */
class Renderer : public TokenHandler {
public:
  virtual void fillCall(const FillCall &) {}
  virtual void finish(const StreamEnd &end) = 0;
};

/* What the top of the page needs from the whole stream: the page margins
 * and the first Subject and From header lines' values (as the message
 * gives them, a folded line joined). */
class PageFacts : public TokenHandler {
public:
  void token(const Token &token) override;
  uint32_t margins[4] = {1440, 1440, 1440, 1440}; /* left, right, top, bottom */
  std::string subject;
  std::string from;
  std::string date;

private:
  void take(std::string_view text);

  uint32_t color_ = 0;
  bool lineStart_ = true;
  std::string *open_ = nullptr; /* the field the current grey line adds to */
  bool subjectFound_ = false, fromFound_ = false, dateFound_ = false;
};

/* Line and segment state shared by the text and HTML renderers.  recode:
 * the output is UTF-8, so a run that is not is read as windows-1252.
 * decodeHeaders: the encoded words of the grey header lines are decoded
 * (the output is UTF-8 then). */
class LineLayout {
public:
  LineLayout(bool recode, bool decodeHeaders)
      : recode_(recode || decodeHeaders), decodeHeaders_(decodeHeaders) {}
  virtual ~LineLayout() = default;
  void layoutToken(const Token &token);
  void layoutFinish();

protected:
  virtual void openSegment(uint32_t color, int label, bool tag) = 0;
  virtual void segmentText(std::string_view text) = 0;
  virtual void closeSegment() = 0;
  virtual void endLine() = 0;

private:
  void add(std::string_view text, uint32_t color, int label, bool tag);
  void showText(std::string_view text);
  void flushHeader();

  bool recode_, decodeHeaders_;
  std::string header_; /* the grey runs of the line so far, when decoding */
  std::vector<int> stops_; /* empty: every 8 columns */
  uint32_t color_ = 0;
  int label_ = -1, labelsDone_ = 0, column_ = 0;
  /* The segment open on the current line, if any. */
  bool open_ = false, openTag_ = false;
  uint32_t openColor_ = 0;
  int openLabel_ = -1;
  std::string visible_;
};

/* The terminal rendering: one line per break, TABs expanded to the
 * document's stops, control characters shown as ^X, each label preceded
 * by "[N] " (the number --extract takes).  With ansi, grey text and the
 * labels are coloured.  utf8: the terminal takes UTF-8 (text that is not
 * is read as windows-1252); decodeHeaders: and the header lines' encoded
 * words are decoded. */
class TextRenderer : public Renderer, private LineLayout {
public:
  /* width: wrap at that many columns (see wrap.h); 0: no wrapping. */
  TextRenderer(Output &out, bool ansi, bool utf8 = false, bool decodeHeaders = false,
               int width = 0);
  ~TextRenderer() override;
  void token(const Token &token) override { layoutToken(token); }
  void finish(const StreamEnd &) override { layoutFinish(); }

private:
  void openSegment(uint32_t color, int label, bool tag) override;
  void segmentText(std::string_view text) override;
  void closeSegment() override;
  void endLine() override;

  Output &out_;
  bool ansi_;
  bool styled_ = false;
  std::unique_ptr<LineWrapper> wrapper_; /* null: no wrapping */
};

/* What the page shows of html parts (htmlpage.h): which labels have a
 * frame, which files a browser would run, and each frame's markup. */
class FrameSource {
public:
  virtual ~FrameSource() = default;
  virtual bool framed(size_t label) const = 0;
  virtual bool downloadOnly(size_t label) const = 0;
  virtual std::string markup(size_t label) = 0;
};

/* The id of label's frame in the page. */
std::string frameAnchor(size_t label);

/* A UTF-8 page with no outside references, wrapping to the window.  facts
 * come from the whole stream, labels from it too; labelFiles[i] is the
 * file name label i is saved under by --extract=all, its link target.  A
 * run that is not UTF-8 is read as windows-1252; decodeHeaders: the
 * encoded words of the header lines and the title are decoded.  The head
 * is written by the constructor. */
class HtmlRenderer : public Renderer, private LineLayout {
public:
  HtmlRenderer(Output &out, const PageFacts &facts, const std::vector<Label> &labels,
               const std::vector<std::string> &labelFiles, const std::string &fallbackTitle,
               const char *generator, bool decodeHeaders = true, bool remoteImages = false);
  void token(const Token &token) override { layoutToken(token); }
  void finish(const StreamEnd &) override;

  /* The html parts' frames (see htmlpage.h): their labels link to them,
   * and the frames not inserted in the text are written at the end. */
  void setFrames(FrameSource *frames) { frames_ = frames; }
  /* Writes label's frame here, between two lines of the text. */
  void insertFrame(const Label &label);

private:
  void writeFrame(size_t index);

  enum class Close { Nothing, Span, Link };
  void openSegment(uint32_t color, int label, bool tag) override;
  void segmentText(std::string_view text) override;
  void closeSegment() override;
  void endLine() override;
  void writeLabel();

  Output &out_;
  const std::vector<Label> &labels_;
  const std::vector<std::string> &labelFiles_;
  Close close_ = Close::Nothing;
  std::string piece_;
  std::string label_; /* the open label's text, written when it closes */
  std::string download_; /* written after the open label's link */
  FrameSource *frames_ = nullptr;
  std::vector<bool> written_; /* the frames written so far */
};

/* Every token with its offset and operands, and every fill call; the
 * header needs the totals of the whole conversion. */
class ListingRenderer : public Renderer {
public:
  ListingRenderer(Output &out, const std::string &inputName, size_t totalBytes,
                  size_t totalCalls);
  void fillCall(const FillCall &call) override { calls_.push_back(call); }
  void token(const Token &token) override;
  void finish(const StreamEnd &end) override;

private:
  void announce(size_t offset, bool all);

  Output &out_;
  std::deque<FillCall> calls_; /* not yet announced */
  size_t announced_ = 0;
  std::string line_;
};

} // namespace mv

#endif /* MIMEVIEW_RENDER_H */
