/*
 * htmlsafe.h -- an html part made safe to show in the page: parsed by
 * gumbo's HTML5 parser and written again with only what displays text
 * and pictures.  Scripts, event handlers, javascript: and data: links,
 * forms, frames, objects, SVG, <base>, <meta> and <link> are left out;
 * images come only from the message (cid:, as data: URIs) unless remote
 * images are allowed.  The page shows the result in a sandboxed frame
 * under a Content-Security-Policy as well: each layer alone keeps scripts
 * from running and requests from leaving.
 */
#ifndef MIMEVIEW_HTMLSAFE_H
#define MIMEVIEW_HTMLSAFE_H

#include <stddef.h>

#include <functional>
#include <string>
#include <string_view>

namespace mv {

/* The most of an html part put in the page. */
constexpr size_t kHtmlPageMax = 8 * 1024 * 1024;

/* A cid: image as a data: URI ("" when the message has no such image). */
using CidImage = std::function<std::string(const std::string &contentId)>;

struct SafeHtml {
  std::string html;        /* styles and body content, UTF-8 */
  int blockedImages = 0;   /* remote images left out: each img and each CSS url() */
};

/* html (UTF-8) made safe.  remoteImages: http and https images are kept. */
SafeHtml safeHtml(std::string_view html, const CidImage &cid, bool remoteImages);

/* Whether this build has an HTML parser (Debian's gumbo); without one the
 * page does not show html parts. */
bool htmlParserAvailable();

/* The Content-Security-Policy of the frame and of the page around it:
 * nothing is loaded but data: images and fonts (and http/https images
 * with remoteImages), no script, no frame, no form, no base. */
std::string framePolicy(bool remoteImages);

/* The page's own policy: the frame's, and the one script of the page's
 * own (kFrameFitScript), allowed by its hash and nothing else. */
std::string pagePolicy(bool remoteImages);

/* The script that gives each html part's frame the height of its
 * content.  The frames are sandboxed with allow-same-origin and without
 * allow-scripts: nothing in them runs, and the page may measure them. */
extern const char *const kFrameFitScript;

/* bytes as base64, for a data: URI. */
std::string base64Of(std::string_view bytes);

} // namespace mv

#endif /* MIMEVIEW_HTMLSAFE_H */
