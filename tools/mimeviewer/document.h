/*
 * document.h -- one message open in the viewer: the file, the reader's
 * context (through the shared host library's Session, with the viewer's
 * window receiving the open-attachment message), the conversion one fill
 * call at a time, its content and labels, and the private temporary
 * directory the opened copies of attachments live in until it closes.
 */
#ifndef MIMEVIEWER_DOCUMENT_H
#define MIMEVIEWER_DOCUMENT_H

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "deliver.h"
#include "host.h"
#include "names.h"
#include "content.h"
#include "tokens.h"

namespace viewer {

class Document : private mv::FillHandler, private mv::TokenHandler {
public:
  Document(const mv::ReaderLibrary &reader, HWND window);
  ~Document();
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  /* Opens the file and binds it to a new context, asking the reader for
   * short header blocks unless allHeaderLines.  False with a message for
   * the user. */
  bool open(const std::wstring &path, bool allHeaderLines, std::wstring *error);
  /* One fill call; false when the conversion is over. */
  bool convertStep();
  bool converting() const { return converting_; }
  int percent() const { return summary_.percent; }
  size_t fillCalls() const { return summary_.calls; }
  /* The reader's result, for the status bar. */
  std::wstring outcome() const;

  const std::wstring &path() const { return path_; }
  uint64_t size() const { return source_.stream.size; }
  const Content &content() const { return content_; }
  /* False when the start of the file does not look like a mail message. */
  bool looksLikeMail() const { return looksLikeMail_; }
  const std::vector<mv::Label> &labels() const { return labels_.labels(); }
  /* The label of hotspot id (the last of those sharing it); null if none. */
  const mv::Label *labelFor(uint32_t id) const;
  /* The file name of the attachment (UTF-8), the same for a click, Save
   * as and Save all: the label's, bettered by the part's header block. */
  std::string attachmentName(const mv::Label &label);
  /* The names the message gives the attachment beyond its label, looked
   * for once per attachment. */
  const mv::FoundName &foundNames(const mv::Label &label);
  /* attachmentName as far as it is known without asking the reader (for
   * painting): the found names only once they have been looked for. */
  std::string knownName(const mv::Label &label) const;
  /* The size of the attachment once it has been saved or opened; -1 before. */
  int64_t savedSize(uint32_t id) const;
  void noteSize(uint32_t id, int64_t size);

  mv::Session &session() { return *session_; }
  mv::Workspace &workspace() { return workspace_; }
  /* The path of an open-attachment message the window received. */
  void received(const char *path);
  int messages() const { return messages_; }

  /* The private directory inside the user's temporary folder that opened
   * copies go into; made on first use, removed with everything in it when
   * the document closes.  Empty with a reason when it cannot be made. */
  std::string copiesDirectory(std::string *error);
  void keepCopy(const std::string &path) { copies_.push_back(path); }

private:
  void fillCall(const mv::FillCall &call, const unsigned char *bytes) override;
  void token(const mv::Token &token) override;

  const mv::ReaderLibrary &reader_;
  HWND window_;
  std::wstring path_;
  mv::InputSource source_;
  std::unique_ptr<mv::Session> session_;
  mv::Workspace workspace_;
  mv::TokenReader tokens_;
  Content content_;
  bool looksLikeMail_ = true;
  std::map<uint32_t, int64_t> sizes_;
  mv::FoundNames found_;
  mv::LabelCollector labels_;
  mv::FillSummary summary_;
  bool converting_ = false;
  bool opened_ = false;
  int messages_ = 0;
  std::string copies_dir_;
  std::vector<std::string> copies_;
};

} // namespace viewer

#endif /* MIMEVIEWER_DOCUMENT_H */
