/*
 * htmltext.cpp -- html to text over gumbo's HTML5 tree.
 *
 * The tree is walked with a stack of its own, not by recursion, so that
 * html nested ten thousand deep is read like any other.  Text is
 * collapsed as a browser collapses it (runs of white space one blank,
 * none at a line's start), except inside <pre>.
 */
#include "htmltext.h"

#ifdef MIMEVIEW_HAVE_GUMBO
#include <gumbo.h>
#endif

#include <string.h>

namespace mv {

#ifndef MIMEVIEW_HAVE_GUMBO

bool htmlTextAvailable() { return false; }
std::vector<std::string> htmlToText(std::string_view) { return {}; }

#else

bool htmlTextAvailable() { return true; }

namespace {

enum class Role {
  Inline, Skip, Block, Paragraph, Heading, Break, Rule, List, OrderedList, Item, Table, Row,
  Cell, Quote, Pre, Link
};

Role roleOf(const char *tag) {
  static const struct {
    const char *tag;
    Role role;
  } kRoles[] = {
      {"script", Role::Skip},      {"style", Role::Skip},      {"head", Role::Skip},
      {"title", Role::Skip},       {"template", Role::Skip},   {"svg", Role::Skip},
      {"math", Role::Skip},        {"iframe", Role::Skip},     {"object", Role::Skip},
      {"embed", Role::Skip},       {"img", Role::Skip},        {"input", Role::Skip},
      {"select", Role::Skip},      {"textarea", Role::Skip},   {"button", Role::Skip},
      {"noscript", Role::Skip},    {"audio", Role::Skip},      {"video", Role::Skip},
      {"canvas", Role::Skip},      {"map", Role::Skip},        {"frameset", Role::Skip},
      {"p", Role::Paragraph},      {"h1", Role::Heading},      {"h2", Role::Heading},
      {"h3", Role::Heading},       {"h4", Role::Heading},      {"h5", Role::Heading},
      {"h6", Role::Heading},       {"br", Role::Break},        {"hr", Role::Rule},
      {"ul", Role::List},          {"menu", Role::List},       {"ol", Role::OrderedList},
      {"li", Role::Item},          {"dt", Role::Block},        {"dd", Role::Item},
      {"table", Role::Table},      {"tr", Role::Row},          {"td", Role::Cell},
      {"th", Role::Cell},          {"blockquote", Role::Quote}, {"pre", Role::Pre},
      {"a", Role::Link},           {"div", Role::Block},       {"section", Role::Block},
      {"article", Role::Block},    {"header", Role::Block},    {"footer", Role::Block},
      {"nav", Role::Block},        {"aside", Role::Block},     {"main", Role::Block},
      {"address", Role::Block},    {"figure", Role::Block},    {"figcaption", Role::Block},
      {"form", Role::Block},       {"fieldset", Role::Block},  {"dl", Role::Paragraph},
      {"center", Role::Block},     {"caption", Role::Block},   {"details", Role::Block},
      {"summary", Role::Block},    {"tbody", Role::Inline},
  };
  for (const auto &entry : kRoles)
    if (strcmp(entry.tag, tag) == 0) return entry.role;
  return Role::Inline;
}

/* A link worth a footnote: one a reader can follow by hand. */
bool footnoted(std::string_view href) {
  static const char *const kSchemes[] = {"http://", "https://", "mailto:", "ftp://"};
  for (const char *scheme : kSchemes) {
    size_t n = strlen(scheme);
    if (href.size() <= n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) {
      char c = href[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

/* The lines being made: the open line, its prefix (indent, quote marks),
 * and how many empty lines the next text wants before it. */
class TextBuilder {
public:
  explicit TextBuilder(std::vector<std::string> &lines) : lines_(lines) {}

  void text(std::string_view s, bool pre) {
    for (char c : s) {
      bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
      if (pre) {
        if (c == '\n') {
          startText();
          endLine();
          continue;
        }
        if (c == '\r') continue;
        startText();
        line_ += c == '\t' ? ' ' : c;
        continue;
      }
      if (blank) {
        pendingSpace_ = open_;
        continue;
      }
      startText();
      if (pendingSpace_) line_ += ' ';
      pendingSpace_ = false;
      line_ += c;
    }
  }
  /* Text that is no part of the document: a bullet, a footnote mark. */
  void mark(const std::string &s) {
    startText();
    if (pendingSpace_) line_ += ' ';
    pendingSpace_ = false;
    line_ += s;
  }
  /* The next text begins a line; gap: with an empty line before it. */
  void block(bool gap) {
    if (open_) endLine();
    if (gap && !lines_.empty() && !gap_) {
      gap_ = true;
      gapPrefix_ = trimmed(prefix_);
    }
  }
  void lineBreak() {
    if (open_) endLine();
    else if (!lines_.empty()) lines_.push_back(prefix_);
  }
  void cellSeparator() {
    if (open_) {
      line_ += " | ";
      pendingSpace_ = false;
    }
  }
  void setPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  const std::string &prefix() const { return prefix_; }
  /* The text that opens the next line, in place of the prefix's last
   * blanks (a bullet hanging in the indent). */
  void hang(std::string bullet) { hang_ = std::move(bullet); }
  void finish() {
    if (open_) endLine();
    while (!lines_.empty() && isEmptyLine(lines_.back())) lines_.pop_back();
  }

private:
  static bool isEmptyLine(const std::string &line) {
    return line.find_first_not_of(" >") == std::string::npos;
  }
  void startText() {
    if (open_) return;
    if (gap_ && !lines_.empty() && !isEmptyLine(lines_.back())) lines_.push_back(gapPrefix_);
    gap_ = false;
    line_ = prefix_;
    if (!hang_.empty()) {
      size_t room = line_.size() >= hang_.size() ? line_.size() - hang_.size() : 0;
      line_ = line_.substr(0, room) + hang_;
      hang_.clear();
    }
    open_ = true;
    pendingSpace_ = false;
  }
  static std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void endLine() {
    lines_.push_back(trimmed(line_));
    line_.clear();
    open_ = false;
    pendingSpace_ = false;
  }

  std::vector<std::string> &lines_;
  std::string line_, prefix_, hang_, gapPrefix_;
  bool open_ = false, pendingSpace_ = false, gap_ = false;
};

struct Frame {
  const GumboNode *node;
  unsigned next;       /* the next child to visit */
  Role role;
  std::string prefix;  /* the builder's prefix before this element */
  int items;           /* an ordered list's count so far */
  int link;            /* a footnote number to write at the end, 0: none */
};

} // namespace

std::vector<std::string> htmlToText(std::string_view html) {
  std::vector<std::string> lines;
  if (html.size() > kHtmlTextMax) html = html.substr(0, kHtmlTextMax);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput *output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr) return lines;

  TextBuilder out(lines);
  std::vector<std::string> links;
  std::vector<Frame> stack;
  int preDepth = 0;
  stack.push_back({output->root, 0, Role::Block, "", 0, 0});
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const GumboNode *node = frame.node;
    const GumboVector *children = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
                                      ? &node->v.element.children
                                      : nullptr;
    if (children != nullptr && frame.next < children->length) {
      const GumboNode *child = static_cast<const GumboNode *>(children->data[frame.next++]);
      if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
          child->type == GUMBO_NODE_CDATA) {
        out.text(child->v.text.text, preDepth > 0);
        continue;
      }
      if (child->type != GUMBO_NODE_ELEMENT) continue;
      const char *tag = gumbo_normalized_tagname(child->v.element.tag);
      Role role = roleOf(tag);
      if (role == Role::Skip) continue;
      Frame opened{child, 0, role, out.prefix(), 0, 0};
      switch (role) {
      case Role::Paragraph:
      case Role::Heading:
      case Role::Table:
        out.block(true);
        break;
      case Role::Block:
      case Role::Row:
        out.block(false);
        break;
      case Role::Break:
        out.lineBreak();
        break;
      case Role::Rule:
        out.block(false);
        out.mark("----------");
        out.block(false);
        break;
      case Role::List:
      case Role::OrderedList:
        out.block(stack.size() < 2 || (frame.role != Role::Item));
        break;
      case Role::Item: {
        out.block(false);
        /* Lists nest by their indent, up to a depth that leaves room. */
        if (out.prefix().size() < 24) out.setPrefix(out.prefix() + "    ");
        std::string bullet = "* ";
        if (frame.role == Role::OrderedList) bullet = std::to_string(++frame.items) + ". ";
        out.hang(bullet);
        break;
      }
      case Role::Quote:
        out.block(true);
        if (out.prefix().size() < 24) out.setPrefix(out.prefix() + "> ");
        break;
      case Role::Pre:
        out.block(true);
        ++preDepth;
        break;
      case Role::Cell:
        out.cellSeparator();
        break;
      case Role::Link: {
        const GumboAttribute *href = gumbo_get_attribute(&child->v.element.attributes, "href");
        if (href != nullptr && footnoted(href->value)) {
          /* A URL has no line breaks; browsers drop them, and so do we. */
          std::string url;
          for (const char *c = href->value; *c != '\0'; ++c)
            if (*c != '\n' && *c != '\r' && *c != '\t') url += *c;
          links.push_back(url);
          opened.link = static_cast<int>(links.size());
        }
        break;
      }
      default:
        break;
      }
      if (role == Role::Break || role == Role::Rule) continue;
      stack.push_back(std::move(opened));
      continue;
    }
    /* The element ends. */
    Frame done = std::move(stack.back());
    stack.pop_back();
    if (done.link > 0) out.mark("[" + std::to_string(done.link) + "]");
    switch (done.role) {
    case Role::Paragraph:
    case Role::Heading:
    case Role::Table:
    case Role::List:
    case Role::OrderedList:
    case Role::Quote:
      out.setPrefix(done.prefix);
      out.block(true);
      break;
    case Role::Pre:
      --preDepth;
      out.block(true);
      break;
    case Role::Block:
    case Role::Row:
    case Role::Item:
      out.setPrefix(done.prefix);
      out.block(false);
      break;
    default:
      break;
    }
  }
  out.finish();
  gumbo_destroy_output(&kGumboDefaultOptions, output);

  if (!links.empty()) {
    lines.push_back("");
    for (size_t i = 0; i < links.size(); ++i)
      lines.push_back("[" + std::to_string(i + 1) + "] " + links[i]);
  }
  return lines;
}

#endif

} // namespace mv
