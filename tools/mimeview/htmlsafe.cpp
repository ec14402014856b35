/*
 * htmlsafe.cpp -- html parsed and written again with an allow-list of
 * elements, attributes and URL schemes.
 *
 * The tree is walked with a stack of its own (no recursion), and
 * elements nested deeper than kMaxDepth are written as their content
 * only, so that a document nested ten thousand deep costs what its text
 * costs.
 */
#include "htmlsafe.h"

#ifdef MIMEVIEW_HAVE_GUMBO
#include <gumbo.h>
#endif

#include <string.h>

#include <algorithm>
#include <vector>

namespace mv {

std::string base64Of(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string framePolicy(bool remoteImages) {
  return std::string("default-src 'none'; img-src data:") + (remoteImages ? " https: http:" : "") +
         "; style-src 'unsafe-inline'; font-src data:; form-action 'none'; base-uri 'none'";
}

/* Its SHA-256, in the page's policy; a test checks the two agree. */
const char *const kFrameFitScript =
    "addEventListener(\"load\", function () {\n"
    "  var frames = document.querySelectorAll(\".htmlpart iframe\");\n"
    "  function fit() {\n"
    "    for (var i = 0; i < frames.length; i++) {\n"
    "      var frame = frames[i], doc = frame.contentDocument;\n"
    "      if (!doc || !doc.documentElement) continue;\n"
    "      var border = frame.offsetHeight - frame.clientHeight;\n"
    "      frame.style.height = \"0\";\n"
    "      frame.style.height = doc.documentElement.scrollHeight + border + \"px\";\n"
    "    }\n"
    "  }\n"
    "  fit();\n"
    "  addEventListener(\"resize\", fit);\n"
    "});\n";
constexpr const char kFrameFitHash[] = "sha256-8IFuhHdLxyGYGxKHcLR6zDpE89nRNprmKNkvQGpu2Gg=";

std::string pagePolicy(bool remoteImages) {
  return framePolicy(remoteImages) + "; script-src '" + kFrameFitHash + "'";
}

#ifndef MIMEVIEW_HAVE_GUMBO

SafeHtml safeHtml(std::string_view, const CidImage &, bool) { return {}; }
bool htmlParserAvailable() { return false; }

#else

bool htmlParserAvailable() { return true; }

namespace {

constexpr size_t kMaxDepth = 200;

/* Elements written with their content; any other element is left out
 * with its content (dropped) or written as its content only. */
const char *const kKept[] = {
    "a", "abbr", "address", "article", "aside", "b", "bdi", "bdo", "big", "blockquote", "br",
    "caption", "center", "cite", "code", "col", "colgroup", "dd", "del", "details", "dfn", "div",
    "dl", "dt", "em", "figcaption", "figure", "font", "footer", "h1", "h2", "h3", "h4", "h5",
    "h6", "header", "hr", "i", "img", "ins", "kbd", "li", "main", "mark", "nav", "ol", "p", "pre",
    "q", "s", "samp", "section", "small", "span", "strike", "strong", "sub", "summary", "sup",
    "table", "tbody", "td", "tfoot", "th", "thead", "time", "tr", "tt", "u", "ul", "var", "wbr",
    "style"};
const char *const kDropped[] = {
    "script", "noscript", "iframe", "frame", "frameset", "object", "embed", "applet", "base",
    "meta", "link", "svg", "math", "template", "audio", "video", "source", "track", "canvas",
    "input", "button", "select", "textarea", "option", "optgroup", "datalist", "output",
    "title", "param", "portal", "dialog", "map", "area", "picture", "xmp", "plaintext",
    "noembed", "noframes", "head"};
const char *const kVoid[] = {"br", "col", "hr", "img", "wbr"};
const char *const kAttributes[] = {
    "href", "src", "alt", "title", "width", "height", "align", "valign", "bgcolor", "color",
    "border", "cellpadding", "cellspacing", "colspan", "rowspan", "style", "class", "dir",
    "lang", "face", "size", "start", "type", "span", "nowrap", "summary", "headers", "scope",
    "datetime", "cite", "reversed", "open"};

bool inList(const char *const *list, size_t n, const char *name) {
  for (size_t i = 0; i < n; ++i)
    if (strcmp(list[i], name) == 0) return true;
  return false;
}
#define IN(list, name) inList(list, sizeof list / sizeof list[0], name)

std::string lowered(std::string_view s) {
  std::string out;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ') continue; /* browsers drop controls and blanks inside schemes */
    out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return out;
}

bool startsWith(const std::string &s, const char *head) {
  return s.compare(0, strlen(head), head) == 0;
}

void escapeText(std::string &out, std::string_view text) {
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '\0': break;
    default: out += c;
    }
  }
}

void escapeAttribute(std::string &out, std::string_view text) {
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '\0': break;
    default: out += c;
    }
  }
}

/* The end of a function's arguments: the ")" that closes the "(" before
 * from, or the end of css. */
size_t closingParen(std::string_view css, size_t from) {
  int depth = 1;
  for (size_t i = from; i < css.size(); ++i) {
    if (css[i] == '(') ++depth;
    else if (css[i] == ')' && --depth == 0) return i;
  }
  return css.size();
}

/* CSS from the message with nothing that loads: every url() that is not
 * a data: image becomes none (remote ones are kept with remoteImages),
 * image-set() and -webkit-image-set(), whose strings are addresses,
 * become none, and @import is put out of use.  Backslash escapes, which
 * could spell any of them in disguise, are dropped first, so that what is
 * searched is what is written.  Each remote image left out is counted in
 * blocked. */
std::string safeCss(std::string_view message, bool remoteImages, int *blocked) {
  std::string plain;
  plain.reserve(message.size());
  for (char c : message)
    if (c != '\\') plain += c;
  std::string_view css = plain;
  std::string out;
  out.reserve(css.size());
  size_t i = 0;
  bool importing = false; /* an @import's url is a style sheet, no image */
  while (i < css.size()) {
    if (css[i] == ';') importing = false;
    auto at = [&](const char *word) {
      size_t n = strlen(word);
      if (i + n > css.size()) return false;
      for (size_t k = 0; k < n; ++k) {
        char d = css[i + k];
        if (d >= 'A' && d <= 'Z') d = char(d - 'A' + 'a');
        if (d != word[k]) return false;
      }
      return true;
    };
    if (at("@import")) {
      out += "@x-import";
      importing = true;
      i += 7;
      continue;
    }
    if (at("url(")) {
      /* The address is a string or runs to ")".  A kept string ends the
       * part kept: what follows it inside the brackets is read on. */
      size_t from = i + 4;
      while (from < css.size() && (css[from] == ' ' || css[from] == '\t' || css[from] == '\n' ||
                                   css[from] == '\r' || css[from] == '\f'))
        ++from;
      size_t close = css.find(')', from);
      if (close == std::string_view::npos) close = css.size();
      size_t kept = close < css.size() ? close + 1 : close;
      std::string_view address = css.substr(from, close - from);
      if (from < css.size() && (css[from] == '"' || css[from] == '\'')) {
        const char *ends = css[from] == '"' ? "\"\n\r\f" : "'\n\r\f";
        size_t quote = css.find_first_of(ends, from + 1);
        if (quote == std::string_view::npos) quote = css.size();
        address = css.substr(from + 1, quote - from - 1);
        kept = quote < css.size() && css[quote] == css[from] ? quote + 1 : quote;
      }
      std::string target = lowered(address);
      bool keep = startsWith(target, "data:image/") ||
                  (remoteImages && (startsWith(target, "http:") || startsWith(target, "https:")));
      if (keep) {
        out.append(css.substr(i, kept - i));
        i = kept;
      } else {
        out += "none";
        i = std::max(kept, close < css.size() ? close + 1 : close);
        if (!importing && (startsWith(target, "http:") || startsWith(target, "https:") ||
                           startsWith(target, "//")))
          ++*blocked;
      }
      continue;
    }
    size_t name = at("-webkit-image-set(") ? 18 : at("image-set(") ? 10 : 0;
    if (name != 0) {
      size_t end = closingParen(css, i + name);
      std::string inside = lowered(css.substr(i + name, end - i - name));
      if (inside.find("http:") != std::string::npos || inside.find("https:") != std::string::npos ||
          inside.find("//") != std::string::npos)
        ++*blocked;
      out += "none";
      i = end + 1;
      continue;
    }
    out += css[i];
    ++i;
  }
  return out;
}

struct Writer {
  const CidImage &cid;
  bool remoteImages;
  SafeHtml result;

  /* The attributes kept on an element; false: the element is an image
   * with nothing to show, left out. */
  bool attributes(const char *tag, const GumboVector &attrs, std::string &out) {
    bool image = strcmp(tag, "img") == 0;
    bool haveSource = false;
    for (unsigned i = 0; i < attrs.length; ++i) {
      const GumboAttribute *a = static_cast<const GumboAttribute *>(attrs.data[i]);
      std::string name = lowered(a->name);
      if (!IN(kAttributes, name.c_str())) continue;
      std::string value = a->value;
      std::string url = lowered(value);
      if (name == "href") {
        if (!(startsWith(url, "http:") || startsWith(url, "https:") ||
              startsWith(url, "mailto:") || startsWith(url, "#")))
          continue;
      } else if (name == "src") {
        if (!image) continue;
        if (startsWith(url, "cid:")) {
          value = cid ? cid(value.substr(4)) : "";
          if (value.empty()) continue;
        } else if (startsWith(url, "http:") || startsWith(url, "https:") || startsWith(url, "//")) {
          if (!remoteImages || startsWith(url, "//")) {
            ++result.blockedImages;
            continue;
          }
        } else if (!(startsWith(url, "data:image/png") || startsWith(url, "data:image/gif") ||
                     startsWith(url, "data:image/jpeg") || startsWith(url, "data:image/webp"))) {
          continue;
        }
        haveSource = true;
      } else if (name == "cite") {
        continue; /* a URL nobody sees */
      } else if (name == "style") {
        value = safeCss(value, remoteImages, &result.blockedImages);
      }
      out += ' ';
      out += name;
      out += "=\"";
      escapeAttribute(out, value);
      out += '"';
    }
    if (strcmp(tag, "a") == 0) out += " rel=\"noopener noreferrer\"";
    return !image || haveSource;
  }
};

struct Frame {
  const GumboNode *node;
  unsigned next;
  const char *close; /* the tag to close, or null */
  bool raw;          /* a <style>: its text as it stands */
};

} // namespace

SafeHtml safeHtml(std::string_view html, const CidImage &cid, bool remoteImages) {
  Writer w{cid, remoteImages, {}};
  if (html.size() > kHtmlPageMax) html = html.substr(0, kHtmlPageMax);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput *output = gumbo_parse_with_options(&options, html.data(), html.size());
  if (output == nullptr) return w.result;
  std::string &out = w.result.html;
  std::vector<Frame> stack;
  size_t depth = 0;
  stack.push_back({output->root, 0, nullptr, false});
  while (!stack.empty()) {
    Frame &frame = stack.back();
    const GumboVector &children = frame.node->v.element.children;
    if (frame.next >= children.length) {
      if (frame.close != nullptr) {
        out += "</";
        out += frame.close;
        out += '>';
        --depth;
      }
      stack.pop_back();
      continue;
    }
    const GumboNode *child = static_cast<const GumboNode *>(children.data[frame.next++]);
    switch (child->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      if (frame.raw) {
        /* "<" is dropped from a style's text, so that nothing closes it
         * early. */
        std::string css;
        for (const char *c = child->v.text.text; *c != '\0'; ++c)
          if (*c != '<') css += *c;
        out += safeCss(css, remoteImages, &w.result.blockedImages);
      } else {
        escapeText(out, child->v.text.text);
      }
      break;
    case GUMBO_NODE_ELEMENT: {
      const char *tag = gumbo_normalized_tagname(child->v.element.tag);
      if (frame.raw) break;
      if (child->v.element.tag_namespace != GUMBO_NAMESPACE_HTML) break;
      bool unknown = child->v.element.tag == GUMBO_TAG_UNKNOWN || *tag == '\0';
      if (!unknown && IN(kDropped, tag)) {
        /* A style in the head is kept: it is most of a newsletter's look. */
        if (strcmp(tag, "head") == 0) stack.push_back({child, 0, nullptr, false});
        break;
      }
      /* An element not known (Outlook's o:p) is written as its content. */
      bool kept = !unknown && IN(kKept, tag) && depth < kMaxDepth;
      if (kept) {
        std::string open = std::string("<") + tag;
        if (!w.attributes(tag, child->v.element.attributes, open)) break;
        open += '>';
        out += open;
        if (IN(kVoid, tag)) break;
        ++depth;
      }
      stack.push_back({child, 0, kept ? tag : nullptr, strcmp(tag, "style") == 0});
      break;
    }
    default:
      break; /* comments, documents, templates */
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return w.result;
}

#endif

} // namespace mv
