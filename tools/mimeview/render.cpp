/*
 * render.cpp -- text, ANSI, HTML and the token listing.
 *
 * Text and HTML share one layout: the token stream turned into lines of
 * segments, each with its colour and, for labels, the label's index.
 */
#include "render.h"

#include <stdio.h>

namespace mv {

namespace {

constexpr uint32_t kGrey = 0x808080;

struct Segment {
  std::string text;
  uint32_t color;
  int label; /* index into the labels, -1 outside one */
  bool tag;  /* the "[N] " in front of a label */
};
using Line = std::vector<Segment>;

bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                            : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (n == 4 || (n == 1 && c < 0xC2) || (n > 0 && i + n >= s.size()))
      return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

/* Appends run as it is shown, keeping column (counted in characters when
 * the run is UTF-8, in bytes otherwise) for the TAB stops. */
void appendVisible(std::string &out, std::string_view run, int &column,
                   const std::vector<int> &stops) {
  bool utf8 = validUtf8(run);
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

void addSegment(Line &line, std::string text, uint32_t color, int label, bool tag) {
  if (!tag && !line.empty() && !line.back().tag && line.back().color == color &&
      line.back().label == label) {
    line.back().text += text;
    return;
  }
  line.push_back({std::move(text), color, label, tag});
}

std::vector<Line> layout(const TokenStream &stream) {
  std::vector<Line> lines(1);
  std::vector<int> stops; /* empty: every 8 columns */
  uint32_t color = 0;
  int label = -1, labelsDone = 0, column = 0;
  for (const Token &token : stream.tokens) {
    switch (token.kind) {
    case TokenKind::TabStops:
      stops.clear();
      for (const TabStop &stop : token.stops) {
        int col = static_cast<int>(stop.position / kTwipsPerColumn);
        if (col > 0 && (stops.empty() || col > stops.back())) stops.push_back(col);
      }
      break;
    case TokenKind::Color:
      color = token.words[0] & 0xFFFFFF;
      break;
    case TokenKind::HotspotBegin: {
      label = labelsDone;
      std::string tag = "[" + std::to_string(label + 1) + "] ";
      column += static_cast<int>(tag.size());
      addSegment(lines.back(), tag, color, label, true);
      break;
    }
    case TokenKind::HotspotEnd:
      if (label >= 0) ++labelsDone;
      label = -1;
      break;
    case TokenKind::Text: {
      std::string text;
      appendVisible(text, token.text, column, stops);
      addSegment(lines.back(), std::move(text), color, label, false);
      break;
    }
    case TokenKind::Break:
      lines.emplace_back();
      column = 0;
      break;
    case TokenKind::Page:
      break;
    }
  }
  /* The stream ends with a break; the empty line after it is not one. */
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  if (lines.size() == 1 && lines.back().empty()) lines.clear();
  return lines;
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

/* The Subject header line among the grey runs, for the page title. */
std::string subjectOf(const TokenStream &stream) {
  uint32_t color = 0;
  for (const Token &token : stream.tokens) {
    if (token.kind == TokenKind::Color) color = token.words[0] & 0xFFFFFF;
    if (token.kind != TokenKind::Text || color != kGrey) continue;
    std::string_view t = token.text;
    if (t.size() < 8) continue;
    std::string head(t.substr(0, 8));
    for (char &c : head) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (head != "subject:") continue;
    std::string subject;
    int column = 0;
    appendVisible(subject, t.substr(8), column, {});
    size_t b = subject.find_first_not_of(' '), e = subject.find_last_not_of(' ');
    return b == std::string::npos ? "" : subject.substr(b, e - b + 1);
  }
  return "";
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

std::string renderText(const TokenStream &stream, bool ansi) {
  std::string out;
  for (const Line &line : layout(stream)) {
    for (const Segment &segment : line) {
      if (!ansi) {
        out += segment.text;
        continue;
      }
      /* Every styled segment closes its own attributes: nothing from the
       * message can leak into the next line. */
      std::string style = segment.tag            ? "\x1b[1;36m"
                          : segment.label >= 0   ? "\x1b[1;4;36m"
                                                 : ansiColor(segment.color);
      out += style;
      out += segment.text;
      if (!style.empty()) out += "\x1b[0m";
    }
    out += '\n';
  }
  return out;
}

std::string renderHtml(const TokenStream &stream, const std::vector<Label> &labels,
                       const std::vector<std::string> &labelFiles,
                       const std::string &fallbackTitle, const char *generator) {
  /* The text is the message's bytes: say UTF-8 when all of it is, else
   * the usual 8-bit mail charset. */
  bool utf8 = true;
  for (const Token &token : stream.tokens)
    if (token.kind == TokenKind::Text && !validUtf8(token.text)) utf8 = false;
  uint32_t margins[4] = {1440, 1440, 1440, 1440};
  for (const Token &token : stream.tokens)
    if (token.kind == TokenKind::Page)
      for (int i = 0; i < 4; ++i) margins[i] = token.words[2 + i];
  /* Twips to inches; the margins are left, right, top, bottom. */
  auto inch = [](uint32_t twips) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.3gin", twips / 1440.0);
    return std::string(buffer);
  };

  std::string title = subjectOf(stream);
  if (title.empty()) title = fallbackTitle;

  std::string out;
  out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"";
  out += utf8 ? "utf-8" : "windows-1252";
  out += "\">\n<meta name=\"generator\" content=\"";
  appendHtmlEscaped(out, generator);
  out += "\">\n<title>";
  appendHtmlEscaped(out, title);
  out += "</title>\n<style>\n"
         "body { margin: 0; background: #fff; color: #000; }\n"
         ".page { box-sizing: border-box; max-width: 8.5in; }\n"
         "pre.message { margin: 0; font-family: ui-monospace, Menlo, Consolas, "
         "\"DejaVu Sans Mono\", monospace; font-size: 10pt; line-height: 1.3; "
         "white-space: pre-wrap; overflow-wrap: anywhere; }\n"
         "a.attachment { color: #0645ad; font-weight: bold; }\n"
         ".number { color: #0645ad; }\n"
         "</style>\n</head>\n<body>\n<div class=\"page\" style=\"padding: ";
  out += inch(margins[2]) + " " + inch(margins[1]) + " " + inch(margins[3]) + " " +
         inch(margins[0]);
  out += "\">\n<pre class=\"message\">";
  for (const Line &line : layout(stream)) {
    for (const Segment &segment : line) {
      bool linked = segment.label >= 0 && static_cast<size_t>(segment.label) < labels.size();
      if (segment.tag) {
        out += "<span class=\"number\">";
        appendHtmlEscaped(out, segment.text);
        out += "</span>";
        continue;
      }
      if (linked) {
        const std::string &file = labelFiles[static_cast<size_t>(segment.label)];
        out += "<a class=\"attachment\" href=\"" + urlEncoded(file) + "\" title=\"";
        appendHtmlEscaped(out, "attachment " + std::to_string(segment.label + 1) +
                                   ": saved as " + file + " by mimeview --extract=all");
        out += "\">";
      } else if (segment.color != 0) {
        char style[48];
        snprintf(style, sizeof style, "<span style=\"color: #%06x\">", segment.color);
        out += style;
      }
      appendHtmlEscaped(out, segment.text);
      if (linked)
        out += "</a>";
      else if (segment.color != 0)
        out += "</span>";
    }
    out += '\n';
  }
  out += "</pre>\n</div>\n</body>\n</html>\n";
  return out;
}

std::string renderListing(const TokenStream &stream, const Conversion &conversion,
                          const std::string &inputName) {
  std::string out = "# token stream of ";
  appendEscapedBytes(out, inputName);
  out += ": " + std::to_string(conversion.bytes.size()) + " bytes from " +
         std::to_string(conversion.calls.size()) + " mimeFillBuffer calls\n";
  out += "# offset  token     operands\n";
  size_t call = 0;
  auto announce = [&](size_t offset) {
    /* A call that wrote nothing is announced where the next one starts. */
    while (call < conversion.calls.size() && conversion.calls[call].offset <= offset) {
      const FillCall &c = conversion.calls[call];
      out += "# call " + std::to_string(call + 1) + ": result " + std::to_string(c.result) +
             ", " + std::to_string(c.outLen) + " bytes, " + std::to_string(c.percent) + "%\n";
      ++call;
      if (c.outLen > 0) break;
    }
  };
  char offset[32];
  for (const Token &token : stream.tokens) {
    announce(token.offset);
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
      out += "TABSTOPS  " + std::to_string(token.words[0]) + " " +
             std::to_string(token.words[1]) + " " + std::to_string(token.byte) + " " +
             std::to_string(token.stops.size()) + " stops:";
      for (const TabStop &stop : token.stops)
        out += " " + std::to_string(stop.kind) + "@" + std::to_string(stop.position);
      break;
    case TokenKind::Page:
      out += "PAGE      " + std::to_string(token.byte) + " " +
             std::to_string(token.words[0]) + " " + std::to_string(token.words[1]) +
             " margins";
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
    case TokenKind::Color:
      {
        char color[16];
        snprintf(color, sizeof color, "0x%06x", token.words[0]);
        out += "COLOR     " + std::to_string(token.byte) + " " + color;
      }
      break;
    }
    out += '\n';
  }
  while (call < conversion.calls.size()) announce(conversion.bytes.size());
  if (!stream.complete) {
    snprintf(offset, sizeof offset, "%8zu  ", stream.errorOffset);
    out += std::string("# ") + offset + "not a token: " + stream.error + "\n";
  }
  return out;
}

} // namespace mv
