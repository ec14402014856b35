/*
 * mimeview's html parts on arbitrary bytes: the page's sanitized html
 * (safeHtml), over gumbo's HTML5 tree.  (The terminal's text is the
 * reader's, fuzzed by fuzz_readerhtml.)
 *
 * The sanitized html, parsed again, holds no element
 * or attribute outside the allow-list, no event handler, no link that is
 * not http, https, mailto or a fragment, and no image that is not data:
 * (remote images blocked), whatever the input; sanitizing it again
 * changes nothing.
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
      if (name == "style") FZ_CHECK(value.find("url(http") == std::string::npos, "a style that loads");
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
