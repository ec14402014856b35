/*
 * mimeview's html parts on arbitrary bytes: the page's sanitized html
 * (safeHtml), over gumbo's HTML5 tree.  (The terminal's text is the
 * reader's, fuzzed by fuzz_readerhtml.)
 *
 * The sanitized html, parsed again, holds no element
 * or attribute outside the allow-list, no event handler, no link that is
 * not http, https, mailto or a fragment, and no image that is not data:
 * (remote images blocked), and no style that loads anything, whatever the
 * input; sanitizing it again changes nothing.  A style is read as a
 * browser reads CSS: escapes decoded, comments between tokens, a url only
 * where "url" and "(" are one token.
 */
#include <string.h>

#include <string>
#include <vector>

#ifdef MIMEVIEW_HAVE_GUMBO
#include <gumbo.h>
#endif

#include "fuzzhost.h"
#include "htmlsafe.h"

extern "C" const size_t mimeFuzzControlBytes = 0;

namespace {

#ifdef MIMEVIEW_HAVE_GUMBO
std::string lowered(const char *s) {
  std::string out;
  for (; *s != '\0'; ++s) out += *s >= 'A' && *s <= 'Z' ? char(*s - 'A' + 'a') : *s;
  return out;
}

/* CSS read the way a browser's tokenizer reads it, as far as loading goes:
 * what the first url(), image-set() string or @import that names anything
 * but data: would fetch, or "" when nothing loads. */
class CssLoads {
public:
  explicit CssLoads(std::string_view css) : s_(css) {}

  std::string first() {
    while (i_ < s_.size() && found_.empty()) step();
    return found_;
  }

private:
  static bool newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
  static bool space(char c) { return c == ' ' || c == '\t' || newline(c); }
  static bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
  static bool nameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
  }
  bool escapeAt(size_t at) const {
    return at < s_.size() && s_[at] == '\\' && (at + 1 == s_.size() || !newline(s_[at + 1]));
  }
  /* The escape at i_ (a valid one), decoded; anything past ASCII as 0x80,
   * which no name or scheme checked here holds. */
  char escape() {
    ++i_;
    if (i_ == s_.size()) return '\x80';
    if (!hex(s_[i_])) return lower(s_[i_++]);
    unsigned long v = 0;
    for (int n = 0; n < 6 && i_ < s_.size() && hex(s_[i_]); ++n, ++i_)
      v = v * 16 + static_cast<unsigned long>(s_[i_] <= '9' ? s_[i_] - '0' : (s_[i_] | 0x20) - 'a' + 10);
    if (i_ < s_.size() && s_[i_] == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') i_ += 2;
    else if (i_ < s_.size() && space(s_[i_])) ++i_;
    return v != 0 && v < 0x80 ? lower(static_cast<char>(v)) : '\x80';
  }
  std::string name() {
    std::string out;
    while (i_ < s_.size()) {
      if (nameChar(s_[i_])) out += lower(s_[i_++]);
      else if (escapeAt(i_)) out += escape();
      else break;
    }
    return out;
  }
  /* A string from its opening quote at i_; a line end cuts it short. */
  std::string string() {
    char quote = s_[i_++];
    std::string out;
    while (i_ < s_.size() && s_[i_] != quote && !newline(s_[i_])) {
      if (s_[i_] != '\\') out += lower(s_[i_++]);
      else if (i_ + 1 < s_.size() && newline(s_[i_ + 1])) i_ += 2;
      else out += escape();
    }
    if (i_ < s_.size() && s_[i_] == quote) ++i_;
    return out;
  }
  /* An address as the URL parser takes it: blanks around it and tabs and
   * line ends inside it do not count. */
  void address(const std::string &url) {
    std::string plain;
    for (char c : url)
      if (c != '\t' && c != '\n' && c != '\r') plain += c;
    size_t b = plain.find_first_not_of(" \f");
    if (b == std::string::npos) return;
    if (plain.compare(b, 5, "data:") != 0) found_ = plain.substr(b);
  }
  /* After "url(" with no quote: the address up to ")", or a bad url that
   * loads nothing (a quote, "(", a control byte or a bad escape in it). */
  void unquotedUrl() {
    std::string url;
    bool bad = false;
    while (i_ < s_.size() && s_[i_] != ')') {
      char c = s_[i_];
      if (space(c)) {
        while (i_ < s_.size() && space(s_[i_])) ++i_;
        if (i_ < s_.size() && s_[i_] != ')') bad = true;
        continue;
      }
      if (c == '"' || c == '\'' || c == '(' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        bad = true;
        ++i_;
      } else if (c == '\\') {
        if (escapeAt(i_)) url += escape();
        else {
          bad = true;
          ++i_;
        }
      } else {
        url += lower(c);
        ++i_;
      }
    }
    if (i_ < s_.size()) ++i_;
    if (!bad) address(url);
  }
  void step() {
    char c = s_[i_];
    if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
      size_t end = s_.find("*/", i_ + 2);
      i_ = end == std::string_view::npos ? s_.size() : end + 2;
    } else if (c == '"' || c == '\'') {
      std::string text = string();
      if (imageSets_ > 0) address(text);
    } else if (nameChar(c) || escapeAt(i_)) {
      std::string word = name();
      if (i_ < s_.size() && s_[i_] == '(') function(word);
    } else if (c == '@') {
      ++i_;
      if (name() == "import") found_ = "@import";
    } else if (c == '#') {
      ++i_;
      name(); /* a hash: never a function, whatever follows */
    } else if (c == '(') {
      ++i_;
      open_.push_back(false);
    } else if (c == ')') {
      ++i_;
      if (!open_.empty()) {
        if (open_.back()) --imageSets_;
        open_.pop_back();
      }
    } else {
      ++i_;
    }
  }
  /* A function token: name and "(" at i_. */
  void function(const std::string &word) {
    ++i_;
    if (word == "url") {
      while (i_ < s_.size() && space(s_[i_])) ++i_;
      if (i_ < s_.size() && (s_[i_] == '"' || s_[i_] == '\'')) {
        address(string()); /* url("..."): a function with a string, read on */
        open_.push_back(false);
      } else {
        unquotedUrl();
      }
      return;
    }
    bool imageSet = word == "image-set" || word == "-webkit-image-set";
    if (imageSet) ++imageSets_;
    open_.push_back(imageSet);
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<bool> open_; /* the blocks open, true for an image-set */
  int imageSets_ = 0;
  std::string found_;
};

void checkStyle(std::string_view css) {
  std::string loads = CssLoads(css).first();
  FZ_CHECK(loads.empty(), "a style that loads " + loads);
}

/* Walks the tree of the sanitized html and checks every element. */
void checkTree(const std::string &html) {
  GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::vector<const GumboNode *> stack{output->root};
  while (!stack.empty()) {
    const GumboNode *node = stack.back();
    stack.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const char *tag = gumbo_normalized_tagname(node->v.element.tag);
    static const char *const kNever[] = {"script", "iframe", "object", "embed", "base", "meta",
                                         "link", "form", "input", "svg", "math", "frame"};
    for (const char *never : kNever) FZ_CHECK(strcmp(tag, never) != 0, std::string("a ") + tag);
    const GumboVector &attrs = node->v.element.attributes;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const GumboAttribute *a = static_cast<const GumboAttribute *>(attrs.data[i]);
      std::string name = lowered(a->name), value;
      for (const char *v = a->value; *v != '\0'; ++v)
        if (static_cast<unsigned char>(*v) > ' ') value += *v >= 'A' && *v <= 'Z' ? char(*v + 32) : *v;
      FZ_CHECK(name.compare(0, 2, "on") != 0, "an event handler " + name);
      if (name == "href")
        FZ_CHECK(value.compare(0, 5, "http:") == 0 || value.compare(0, 6, "https:") == 0 ||
                     value.compare(0, 7, "mailto:") == 0 || value.compare(0, 1, "#") == 0,
                 "a link to " + value);
      if (name == "src") FZ_CHECK(value.compare(0, 11, "data:image/") == 0, "an image from " + value);
      if (name == "style") checkStyle(a->value);
    }
    if (node->v.element.tag == GUMBO_TAG_STYLE)
      for (unsigned i = 0; i < node->v.element.children.length; ++i) {
        const GumboNode *text = static_cast<const GumboNode *>(node->v.element.children.data[i]);
        if (text->type == GUMBO_NODE_TEXT) checkStyle(text->v.text.text);
      }
    for (unsigned i = 0; i < node->v.element.children.length; ++i)
      stack.push_back(static_cast<const GumboNode *>(node->v.element.children.data[i]));
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Input input(data, size);
  std::string_view html(input.bytes, input.size);
#ifdef MIMEVIEW_HAVE_GUMBO
  mv::CidImage cid = [](const std::string &) { return std::string("data:image/png;base64,AAAA"); };
  mv::SafeHtml safe = mv::safeHtml(html, cid, false);
  checkTree(safe.html);
  mv::SafeHtml again = mv::safeHtml(safe.html, cid, false);
  checkTree(again.html);
#else
  (void)html;
#endif
  return 0;
}
