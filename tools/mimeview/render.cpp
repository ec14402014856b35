/*
 * render.cpp -- text, ANSI, HTML and the token listing.
 *
 * Text and HTML share one layout: the token stream turned into lines of
 * segments, each with its colour and, for labels, the label's index.
 */
#include "render.h"

#include <stdio.h>

#include <algorithm>
#include <utility>

#include "charset.h"
#include "htmlsafe.h"
#include "wrap.h"

namespace mv {

namespace {

constexpr uint32_t kGrey = 0x808080;
constexpr size_t kHeaderPiece = 65536;

/* Appends run as it is shown, keeping column (counted in characters when
 * the run is UTF-8, in bytes otherwise) for the TAB stops.  utf8: whether
 * run is, as the caller has found. */
void appendVisible(std::string &out, std::string_view run, bool utf8, int &column,
                   const std::vector<int> &stops) {
  for (size_t i = 0; i < run.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(run[i]);
    if (c == '\t') {
      int next = nextTabColumn(stops, column);
      out.append(static_cast<size_t>(next - column), ' ');
      column = next;
    } else if (c == '\r') {
      /* A stray CR of a mixed line ending: nothing to show. */
    } else if (c < 0x20 || c == 0x7F) {
      out += '^';
      out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
      column += 2;
    } else if (utf8 && c == 0xC2 && i + 1 < run.size() &&
               static_cast<unsigned char>(run[i + 1]) <= 0x9F) {
      out += '?'; /* a C1 control, which a terminal may act on */
      ++i;
      ++column;
    } else {
      out += static_cast<char>(c);
      if (!utf8 || (c & 0xC0) != 0x80) ++column;
    }
  }
}

std::string ansiColor(uint32_t color) {
  if (color == 0) return "";
  if (color == kGrey) return "\x1b[90m";
  char buffer[32];
  snprintf(buffer, sizeof buffer, "\x1b[38;2;%u;%u;%um", (color >> 16) & 0xFF,
           (color >> 8) & 0xFF, color & 0xFF);
  return buffer;
}

void appendHtmlEscaped(std::string &out, std::string_view text) {
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
}

std::string urlEncoded(const std::string &name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void appendEscapedBytes(std::string &out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    default:
      if (c < 0x20 || c >= 0x7F) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
}

std::string hex32(uint32_t v) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "0x%08x", v);
  return buffer;
}

} // namespace

/* ---- Page facts ------------------------------------------------------------ */

/* A grey run of a header line: a Subject or From line begins its value,
 * a folded line goes on with it: one beginning with a blank, or one that
 * is no field's first line (the reader dropped the blanks that folded two
 * adjacent encoded words; they join without a space). */
void PageFacts::take(std::string_view text) {
  bool lineStart = lineStart_;
  lineStart_ = false;
  if (lineStart) {
    bool blank = !text.empty() && (text[0] == ' ' || text[0] == '\t');
    size_t name = 0;
    while (name < text.size() && text[name] > ' ' && text[name] < 127 && text[name] != ':') ++name;
    bool field = name > 0 && name < text.size() && text[name] == ':';
    bool folded = !text.empty() && (blank || !field);
    if (!folded) open_ = nullptr;
    if (folded && open_ != nullptr) {
      if (blank) *open_ += ' ';
      while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    } else if (!folded) {
      std::string head(text.substr(0, std::min<size_t>(text.size(), 8)));
      for (char &c : head) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
      if (!subjectFound_ && head.compare(0, 8, "subject:") == 0) {
        subjectFound_ = true;
        open_ = &subject;
        text.remove_prefix(8);
      } else if (!fromFound_ && head.compare(0, 5, "from:") == 0) {
        fromFound_ = true;
        open_ = &from;
        text.remove_prefix(5);
      } else if (!dateFound_ && head.compare(0, 5, "date:") == 0) {
        dateFound_ = true;
        open_ = &date;
        text.remove_prefix(5);
      }
    }
  }
  if (open_ == nullptr) return;
  /* A title is short; a huge header line is not kept whole. */
  if (open_->size() > 4096) return;
  std::string value;
  int column = 0;
  appendVisible(value, text, isUtf8(text), column, {});
  *open_ += value;
  size_t b = open_->find_first_not_of(' ');
  open_->erase(0, b == std::string::npos ? open_->size() : b);
}

void PageFacts::token(const Token &token) {
  switch (token.kind) {
  case TokenKind::Text:
    if (color_ == kGrey) take(token.text);
    else lineStart_ = false;
    break;
  case TokenKind::Break:
    lineStart_ = true;
    break;
  case TokenKind::Color:
    color_ = token.words[0] & 0xFFFFFF;
    break;
  case TokenKind::Page:
    margins[0] = acrossPage(token.words[2]);
    margins[1] = acrossPage(token.words[3]);
    margins[2] = downPage(token.words[4]);
    margins[3] = downPage(token.words[5]);
    break;
  default:
    break;
  }
}

/* ---- Lines and segments ------------------------------------------------------ */

/* A segment is a run of one colour and one label within a line; the "[N] "
 * in front of a label is a segment of its own.  Segments open and close as
 * the tokens come, and a line ends at each break. */
void LineLayout::add(std::string_view text, uint32_t color, int label, bool tag) {
  if (!tag && open_ && !openTag_ && openColor_ == color && openLabel_ == label) {
    segmentText(text);
    return;
  }
  if (open_) closeSegment();
  open_ = true;
  openTag_ = tag;
  openColor_ = color;
  openLabel_ = label;
  openSegment(color, label, tag);
  segmentText(text);
}

/* A run as it is shown: read as windows-1252 when it is not UTF-8 and the
 * output is, TABs expanded, controls made visible. */
void LineLayout::showText(std::string_view text) {
  std::string recoded;
  bool utf8 = isUtf8(text);
  if (recode_ && !utf8) {
    recoded = windows1252ToUtf8(text);
    text = recoded;
    utf8 = true;
  }
  visible_.clear();
  appendVisible(visible_, text, utf8, column_, stops_);
  add(visible_, color_, label_, false);
}

/* A header line's runs are decoded together: the reader may cut a long
 * line, and an encoded word with it, into several runs. */
void LineLayout::flushHeader() {
  if (header_.empty()) return;
  std::string decoded = decodeHeaderText(header_);
  header_.clear();
  showText(decoded);
}

void LineLayout::layoutToken(const Token &token) {
  if (decodeHeaders_) {
    if (token.kind == TokenKind::Text && color_ == kGrey) {
      header_.append(token.text);
      /* A line longer than any real header is decoded in pieces, so that
       * the memory stays that of one piece. */
      if (header_.size() > kHeaderPiece) flushHeader();
      return;
    }
    flushHeader();
  }
  switch (token.kind) {
  case TokenKind::TabStops:
    stops_.clear();
    for (const TabStop &stop : token.stops) {
      int col = static_cast<int>(acrossPage(stop.position) / kTwipsPerColumn);
      if (col > 0 && (stops_.empty() || col > stops_.back())) stops_.push_back(col);
    }
    break;
  case TokenKind::Color:
    color_ = token.words[0] & 0xFFFFFF;
    break;
  case TokenKind::HotspotBegin: {
    label_ = labelsDone_;
    std::string tag = "[" + std::to_string(label_ + 1) + "] ";
    column_ += static_cast<int>(tag.size());
    add(tag, color_, label_, true);
    break;
  }
  case TokenKind::HotspotEnd:
    if (label_ >= 0) ++labelsDone_;
    label_ = -1;
    break;
  case TokenKind::Text:
    showText(token.text);
    break;
  case TokenKind::Break:
    if (open_) closeSegment();
    open_ = false;
    endLine();
    column_ = 0;
    break;
  case TokenKind::Page:
    break;
  }
}

/* The stream ends with a break; the empty line after it is not one. */
void LineLayout::layoutFinish() {
  flushHeader();
  if (!open_) return;
  closeSegment();
  open_ = false;
  endLine();
}

/* ---- Text ------------------------------------------------------------------- */

TextRenderer::TextRenderer(Output &out, bool ansi, bool utf8, bool decodeHeaders, int width)
    : LineLayout(utf8, utf8 && decodeHeaders), out_(out), ansi_(ansi) {
  if (width >= 2) wrapper_.reset(new LineWrapper(out, width, utf8));
}

TextRenderer::~TextRenderer() = default;

void TextRenderer::openSegment(uint32_t color, int label, bool tag) {
  if (!ansi_) return;
  /* Every styled segment closes its own attributes: nothing from the
   * message can leak into the next line. */
  /* A label in grey is a quiet one (the html version of the message). */
  std::string style = tag                            ? "\x1b[1;36m"
                      : label >= 0 && color == kGrey ? ansiColor(color)
                      : label >= 0                   ? "\x1b[1;4;36m"
                                                     : ansiColor(color);
  styled_ = !style.empty();
  if (wrapper_) wrapper_->style(style);
  else out_.write(style);
}

void TextRenderer::segmentText(std::string_view text) {
  if (wrapper_) wrapper_->text(text);
  else out_.write(text);
}

void TextRenderer::closeSegment() {
  if (ansi_ && styled_) {
    if (wrapper_) wrapper_->style("");
    else out_.write("\x1b[0m");
  }
  styled_ = false;
}

void TextRenderer::endLine() {
  if (wrapper_) wrapper_->endLine();
  else out_.write("\n");
}

/* ---- HTML ------------------------------------------------------------------- */

HtmlRenderer::HtmlRenderer(Output &out, const PageFacts &facts, const std::vector<Label> &labels,
                           const std::vector<std::string> &labelFiles,
                           const std::string &fallbackTitle, const char *generator,
                           bool decodeHeaders, bool remoteImages)
    : LineLayout(true, decodeHeaders), out_(out), labels_(labels), labelFiles_(labelFiles) {
  /* The document's margins, in inches, but never more than a small share
   * of a narrow window; the text wraps at the window or at 81 columns. */
  auto margin = [](uint32_t twips) {
    char buffer[48];
    snprintf(buffer, sizeof buffer, "min(%.3gin, 4vw)", twips / 1440.0);
    return std::string(buffer);
  };
  /* The Subject, else the sender, else the message's file name. */
  auto trimmed = [](std::string text) {
    size_t e = text.find_last_not_of(' ');
    text.erase(e == std::string::npos ? 0 : e + 1);
    return text;
  };
  std::string field = trimmed(facts.subject);
  if (field.empty()) field = trimmed(facts.from);
  std::string title = field.empty()  ? fallbackTitle
                      : decodeHeaders ? decodeHeaderText(field)
                                      : toUtf8(field);

  std::string head;
  /* Nothing of the page, or of a frame in it, loads anything from
   * outside or runs a script. */
  head += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
          pagePolicy(remoteImages) + "\">\n<meta name=\"referrer\" content=\"no-referrer\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
          "<meta name=\"generator\" content=\"";
  appendHtmlEscaped(head, generator);
  head += "\">\n<title>";
  appendHtmlEscaped(head, title);
  head += "</title>\n<style>\n"
          "body { margin: 0; background: #fff; color: #000; }\n"
          ".page { box-sizing: border-box; }\n"
          "pre.message { margin: 0; max-width: 81ch; font-family: ui-monospace, Menlo, "
          "Consolas, \"DejaVu Sans Mono\", monospace; font-size: 10pt; line-height: 1.3; "
          "white-space: pre-wrap; overflow-wrap: anywhere; }\n"
          "a.attachment { color: #0645ad; font-weight: bold; }\n"
          ".number { color: #0645ad; }\n"
          ".keep { white-space: nowrap; }\n"
          ".htmlpart { margin: 0.5em 0; max-width: 100%; }\n"
          /* The height of its content once the page's script has measured
           * it; without scripts, most of the window. */
          ".htmlpart iframe { display: block; box-sizing: border-box; width: 100%; "
          "height: 75vh; border: 1px solid #ccc; background: #fff; }\n"
          ".notice { margin: 0.3em 0; padding: 0.3em 0.6em; background: #fff3cd; "
          "font-family: sans-serif; font-size: 10pt; }\n"
          "a.download { font-family: sans-serif; font-size: 9pt; }\n"
          "</style>\n</head>\n<body>\n<div class=\"page\" style=\"padding: ";
  const uint32_t *m = facts.margins;
  head += margin(m[2]) + " " + margin(m[1]) + " " + margin(m[3]) + " " + margin(m[0]);
  head += "\">\n<pre class=\"message\">";
  out_.write(head);
}

void HtmlRenderer::openSegment(uint32_t color, int label, bool tag) {
  if (tag) {
    out_.write("<span class=\"number\">");
    close_ = Close::Span;
    return;
  }
  if (label >= 0 && static_cast<size_t>(label) < labels_.size()) {
    size_t index = static_cast<size_t>(label);
    const std::string &file = labelFiles_[index];
    std::string number = std::to_string(label + 1);
    download_.clear();
    /* A file the browser would run (html, svg) is never opened from the
     * page: an html part's label goes to its frame, and the file is
     * offered as a download. */
    bool framed = frames_ != nullptr && frames_->framed(index);
    bool risky = frames_ != nullptr && frames_->downloadOnly(index);
    if (framed) {
      piece_ = "<a class=\"attachment\" href=\"#" + frameAnchor(index) + "\" title=\"";
      appendHtmlEscaped(piece_, "attachment " + number + ": shown in a safe frame on this page");
    } else {
      piece_ = "<a class=\"attachment\" href=\"" + urlEncoded(file) + "\"" +
               (risky ? " download" : "") + " title=\"";
      appendHtmlEscaped(piece_, "attachment " + number + ": saved as " + file +
                                    " by mimeview --extract=all" +
                                    (risky ? "; offered as a download" : ""));
    }
    piece_ += "\">";
    if (framed && risky) {
      download_ = "<a class=\"download\" href=\"" + urlEncoded(file) + "\" download title=\"";
      appendHtmlEscaped(download_, "attachment " + number + ": the file " + file);
      download_ += "\">download</a>";
    }
    out_.write(piece_);
    close_ = Close::Link;
    label_.clear();
  } else if (color != 0) {
    char style[48];
    snprintf(style, sizeof style, "<span style=\"color: #%06x\">", color);
    out_.write(style);
    close_ = Close::Span;
  } else {
    close_ = Close::Nothing;
  }
}

void HtmlRenderer::segmentText(std::string_view text) {
  if (close_ == Close::Link) {
    label_.append(text); /* a label is short: it is written whole */
    return;
  }
  piece_.clear();
  appendHtmlEscaped(piece_, text);
  out_.write(piece_);
}

/* A label wraps like any text, except that "( type" and "encoding )" stay
 * together: no line begins with a lone ")" or ends with a lone "(". */
void HtmlRenderer::writeLabel() {
  /* The spaces at the end are no part of the link (no underlined gap). */
  size_t last = label_.find_last_not_of(' ');
  std::string trailing = label_.substr(last == std::string::npos ? 0 : last + 1);
  label_.resize(label_.size() - trailing.size());
  const std::string &t = label_;
  /* [begin, end) of the pieces kept on one line, in order. */
  std::vector<std::pair<size_t, size_t>> keep;
  size_t open = t.find('(');
  if (open != std::string::npos) {
    size_t word = t.find_first_not_of(' ', open + 1);
    size_t end = word == std::string::npos ? std::string::npos : t.find(' ', word);
    keep.push_back({open, end == std::string::npos ? t.size() : end});
  }
  size_t close = t.rfind(')');
  if (close != std::string::npos) {
    size_t begin = close;
    while (begin > 0 && t[begin - 1] == ' ') --begin;
    while (begin > 0 && t[begin - 1] != ' ') --begin;
    if (!keep.empty() && begin <= keep.back().second)
      keep.back().second = std::max(keep.back().second, close + 1);
    else
      keep.push_back({begin, close + 1});
  }
  piece_.clear();
  size_t at = 0;
  for (const auto &range : keep) {
    appendHtmlEscaped(piece_, std::string_view(t).substr(at, range.first - at));
    piece_ += "<span class=\"keep\">";
    appendHtmlEscaped(piece_, std::string_view(t).substr(range.first, range.second - range.first));
    piece_ += "</span>";
    at = range.second;
  }
  appendHtmlEscaped(piece_, std::string_view(t).substr(at));
  piece_ += "</a>" + trailing;
  if (!download_.empty()) piece_ += (trailing.empty() ? " " : "") + download_;
  download_.clear();
  out_.write(piece_);
}

void HtmlRenderer::closeSegment() {
  if (close_ == Close::Link) {
    writeLabel();
  } else if (close_ == Close::Span) {
    out_.write("</span>");
  }
  close_ = Close::Nothing;
}

void HtmlRenderer::endLine() { out_.write("\n"); }

void HtmlRenderer::writeFrame(size_t index) {
  if (frames_ == nullptr || !frames_->framed(index)) return;
  if (written_.size() <= index) written_.resize(index + 1, false);
  if (written_[index]) return;
  written_[index] = true;
  out_.write(frames_->markup(index));
}

void HtmlRenderer::insertFrame(const Label &label) {
  if (label.number < 1) return;
  out_.write("</pre>\n");
  writeFrame(static_cast<size_t>(label.number - 1));
  out_.write("\n<pre class=\"message\">");
}

void HtmlRenderer::finish(const StreamEnd &) {
  layoutFinish();
  out_.write("</pre>\n");
  /* The other html parts, each in its own frame, where their labels
   * point. */
  for (size_t i = 0; frames_ != nullptr && i < labels_.size(); ++i) {
    if (!frames_->framed(i) || (i < written_.size() && written_[i])) continue;
    out_.write("<p class=\"notice\">Attachment " + std::to_string(i + 1) + " (html):</p>\n");
    writeFrame(i);
    out_.write("\n");
  }
  out_.write("</div>\n");
  if (std::find(written_.begin(), written_.end(), true) != written_.end())
    out_.write(std::string("<script>") + kFrameFitScript + "</script>\n");
  out_.write("</body>\n</html>\n");
}

std::string frameAnchor(size_t label) { return "html-view-" + std::to_string(label + 1); }

/* ---- Token listing -------------------------------------------------------------- */

ListingRenderer::ListingRenderer(Output &out, const std::string &inputName, size_t totalBytes,
                                 size_t totalCalls)
    : out_(out) {
  std::string head = "# token stream of ";
  appendEscapedBytes(head, inputName);
  head += ": " + std::to_string(totalBytes) + " bytes from " + std::to_string(totalCalls) +
          " mimeFillBuffer calls\n";
  head += "# offset  token     operands\n";
  out_.write(head);
}

/* A call is announced before its first token; one that wrote nothing is
 * announced where the next one starts. */
void ListingRenderer::announce(size_t offset, bool all) {
  while (!calls_.empty() && (all || calls_.front().offset <= offset)) {
    const FillCall c = calls_.front();
    calls_.pop_front();
    ++announced_;
    out_.write("# call " + std::to_string(announced_) + ": result " + std::to_string(c.result) +
               ", " + std::to_string(c.outLen) + " bytes, " + std::to_string(c.percent) + "%\n");
    if (c.outLen > 0 && !all) break;
  }
}

void ListingRenderer::token(const Token &token) {
  announce(token.offset, false);
  std::string &out = line_;
  out.clear();
  char offset[32];
  snprintf(offset, sizeof offset, "%8zu  ", token.offset);
  out += offset;
  switch (token.kind) {
  case TokenKind::Text:
    out += "TEXT      " + std::to_string(token.text.size()) + " \"";
    appendEscapedBytes(out, token.text);
    out += "\"";
    break;
  case TokenKind::Break:
    out += "BREAK";
    break;
  case TokenKind::TabStops:
    out += "TABSTOPS  " + std::to_string(token.words[0]) + " " + std::to_string(token.words[1]) +
           " " + std::to_string(token.byte) + " " + std::to_string(token.stops.size()) +
           " stops:";
    for (const TabStop &stop : token.stops)
      out += " " + std::to_string(stop.kind) + "@" + std::to_string(stop.position);
    break;
  case TokenKind::Page:
    out += "PAGE      " + std::to_string(token.byte) + " " + std::to_string(token.words[0]) + " " +
           std::to_string(token.words[1]) + " margins";
    for (int i = 2; i < 6; ++i) out += " " + std::to_string(token.words[i]);
    out += " " + hex32(token.words[6]) + " " + hex32(token.words[7]);
    break;
  case TokenKind::HotspotBegin:
    out += "HOTSPOT   begin id " + std::to_string(token.words[0]) + " style " +
           std::to_string(token.words[1]) + " cursor " + hex32(token.words[2]) + " " +
           std::to_string(token.words[3]);
    break;
  case TokenKind::HotspotEnd:
    out += "HOTSPOT   end";
    break;
  case TokenKind::Color: {
    char color[16];
    snprintf(color, sizeof color, "0x%06x", token.words[0]);
    out += "COLOR     " + std::to_string(token.byte) + " " + color;
    break;
  }
  }
  out += '\n';
  out_.write(out);
}

void ListingRenderer::finish(const StreamEnd &end) {
  announce(0, true);
  if (!end.complete) {
    char offset[32];
    snprintf(offset, sizeof offset, "%8zu  ", end.errorOffset);
    out_.write(std::string("# ") + offset + "not a token: " + end.error + "\n");
  }
}

} // namespace mv
