/*
 * htmlpage.h -- html parts in the page: each shown in a sandboxed frame
 * (no allow-scripts, nothing loaded from the network, cid: images from
 * the message), and a file that a browser would run (html, svg, xml)
 * offered as a download, never linked to be opened.
 */
#ifndef MIMEVIEW_HTMLPAGE_H
#define MIMEVIEW_HTMLPAGE_H

#include <map>
#include <string>
#include <vector>

#include "host.h"
#include "render.h"
#include "tokens.h"

namespace mv {

/* The most html parts the page shows in frames. */
constexpr size_t kMaxFrames = 20;

class PageFrames : public FrameSource {
public:
  /* labels: the page's, in order; files: the names they are saved under.
   * session: the conversion that feeds the page, asked between its fill
   * calls. */
  PageFrames(Session &session, const std::vector<Label> &labels,
             const std::vector<std::string> &files, bool remoteImages);

  /* Whether label i is shown in a frame of the page (its link goes
   * there). */
  bool framed(size_t i) const override { return i < framed_.size() && framed_[i]; }
  /* Whether label i's file is one a browser would run: its link offers
   * it as a download. */
  bool downloadOnly(size_t i) const override { return i < risky_.size() && risky_[i]; }
  /* The frame of label i (a notice when it cannot be shown). */
  std::string markup(size_t i) override;

private:
  std::string cidImage(const std::string &contentId);

  Session &session_;
  const std::vector<Label> &labels_;
  bool remoteImages_;
  std::vector<bool> framed_, risky_;
  bool cidsRead_ = false;
  std::map<std::string, size_t> cids_;         /* Content-ID to label */
  std::map<std::string, std::string> images_;  /* Content-ID to its data: URI */
  size_t imageBytes_ = 0;
};

} // namespace mv

#endif /* MIMEVIEW_HTMLPAGE_H */
