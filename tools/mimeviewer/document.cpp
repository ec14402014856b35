/*
 * document.cpp -- opening a message, converting it and closing it.
 */
#include "document.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include "names.h"
#include "platform.h"
#include "sniff.h"
#include "text.h"

namespace viewer {

namespace {

/* A path the wide API takes at any length: beyond MAX_PATH an absolute
 * path needs the \\?\ prefix. */
std::wstring longPathForm(const std::wstring &path) {
  // MAX_PATH is 260 and counts the ending zero, so 259 units still pass unchanged and 260 do not.
  // A path that already has the prefix must not get a second one.
  if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  // The first call gives the size with the ending zero, the second the length without it, so the
  // later resize drops the zero. The full path is needed because Windows does not resolve relative
  // parts behind the prefix.
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  // On failure the path goes on as given, and CreateFileW reports what is wrong with it.
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
  full.resize(n);
  // A network path gives up its two leading backslashes for the UNC form: \\server\share\a becomes
  // \\?\UNC\server\share\a.
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring systemMessage(DWORD code) {
  wchar_t *text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast and the
  // LocalFree below. Inserts are ignored because no arguments are passed for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring message = n > 0 ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line end; both go, since the caller adds its own
  // punctuation.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  return message;
}

} // namespace

// The reader library is kept by reference and must outlive the document.
Document::Document(const mv::ReaderLibrary &reader, HWND window)
    : reader_(reader), window_(window) {}

Document::~Document() {
  /* The context first (it holds the stream and the decoder), then the
   * file, then whatever was written for the user. */
  session_.reset();
  workspace_.close();
  // opened_ is set only once openInputFile has succeeded, so a source that was never opened is not
  // closed.
  if (opened_) mv::closeInput(&source_);
  // The copies go before the directory that holds them.
  for (const std::string &copy : copies_) mv::removeDownloaded(copy);
  if (!copies_dir_.empty()) mv::removeDirectory(copies_dir_);
}

bool Document::open(const std::wstring &path, bool allHeaderLines, std::wstring *error) {
  path_ = path;
  /* Others may read the message while it is shown, not change it. */
  HANDLE file = CreateFileW(longPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
      *error = L"Cannot open " + path + L":\nanother program has it open and locked.";
    else if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
      *error = L"Cannot open " + path + L":\nthe file does not exist.";
    else
      *error = L"Cannot open " + path + L":\n" + systemMessage(code) + L".";
    return false;
  }
  // Pipes and devices stop here: the code below reads the start and then moves back to it, which
  // needs a seekable file.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    *error = L"Cannot open " + path + L":\nit is not a file.";
    return false;
  }
  unsigned char start[kSniffBytes];
  DWORD got = 0;
  // If this read fails, looksLikeMail_ keeps its initial true, and opening goes on.
  if (ReadFile(file, start, sizeof start, &got, nullptr)) looksLikeMail_ = viewer::looksLikeMail(start, got);
  // The stream made below shares this handle's position, so without the rewind it would begin
  // after the sniffed bytes.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // Ownership moves up at each step: the descriptor takes over the handle, the stream the
  // descriptor. The failure branch therefore closes only the outermost one that was made.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  FILE *stream = fd >= 0 ? _fdopen(fd, "rb") : nullptr;
  if (stream == nullptr) {
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(file);
    *error = L"Cannot open " + path + L":\nout of file handles.";
    return false;
  }
  std::string reason;
  if (mv::openInputFile(stream, utf8(path), &source_, &reason) != mv::OpenInputResult::Ok) {
    *error = L"Cannot open " + path + L":\n" + wide(reason) + L".";
    return false;
  }
  // Set before the session is tried, so that the destructor closes the source even if the reader
  // rejects the message.
  opened_ = true;
  session_ = std::make_unique<mv::Session>(reader_);
  /* The window draws UTF-16 whatever the code page: the reader gives
   * UTF-8, which the content turns into UTF-16; and mail as a reader sees
   * it: forwarded blocks as header lines, html parts as text, and the
   * short header block unless every line is asked for. */
  uint32_t options = MIME_OPTION_FORWARDED_HEADERS | MIME_OPTION_HTML_TEXT;
  if (!allHeaderLines) options |= MIME_OPTION_SHORT_HEADERS;
  // The charset and options are set before the session opens the source.
  session_->askForText(mv::TextCharset::Utf8, options);
  mv::OpenResult result = session_->open(&source_, &reason, window_);
  if (result != mv::OpenResult::Ok) {
    *error = result == mv::OpenResult::LibraryError
                 ? L"The reader cannot show messages without its decoder:\n" + wide(reason) + L"."
                 : L"The reader cannot open " + path + L":\n" + wide(reason) + L".";
    // The session is dropped at once, while the source stays open until the destructor.
    session_.reset();
    return false;
  }
  converting_ = true;
  return true;
}

// fillStep hands its bytes to fillCall, which feeds the token reader, which in turn calls token
// for the content and the labels. finish runs once, after the last fill; later calls return at the
// first test.
bool Document::convertStep() {
  if (!converting_) return false;
  converting_ = session_->fillStep(*this, &summary_);
  if (!converting_) tokens_.finish();
  return converting_;
}

void Document::fillCall(const mv::FillCall &call, const unsigned char *bytes) {
  tokens_.feed(bytes, static_cast<size_t>(call.outLen), *this);
}

// Content and labels grow together, so until the conversion is over labels() holds only the
// attachments read so far.
void Document::token(const mv::Token &token) {
  content_.token(token);
  labels_.token(token);
}

// The first condition that holds wins, so the order matters: an empty file also has no output
// bytes and must be caught before "shows nothing". An empty string means there is nothing to
// report.
std::wstring Document::outcome() const {
  if (summary_.overran) return L"the reader wrote past its buffer; the rest is not shown";
  if (!tokens_.complete()) return L"the reader's output is damaged: " + wide(tokens_.error());
  if (source_.stream.failed) return L"reading the file failed; the rest is not shown";
  if (source_.stream.size == 0) return L"the message is empty";
  if (summary_.bytes == 0) return L"the reader shows nothing of this file";
  if (summary_.stoppedEarly) return L"the reader stopped at " + std::to_wstring(summary_.percent) + L"%";
  return L"";
}

// The loop does not stop at a match, so the last label with the id wins. The pointer leads into
// the label vector and is good only while that vector is unchanged.
const mv::Label *Document::labelFor(uint32_t id) const {
  const mv::Label *found = nullptr;
  for (const mv::Label &label : labels_.labels())
    if (label.id == id) found = &label;
  return found;
}

// An empty result is stored too, so a fruitless search is not repeated. The reference stays valid
// while other entries are added, as std::map does not move its elements.
const mv::FoundName &Document::foundNames(const mv::Label &label) {
  auto it = found_.find(label.id);
  if (it != found_.end()) return it->second;
  mv::FoundName found =
      mv::mayFindNames(label) ? workspace_.findNames(*session_, label) : mv::FoundName{};
  return found_[label.id] = found;
}

std::string Document::attachmentName(const mv::Label &label) {
  return mv::safeName(label, foundNames(label));
}

// Reads the stored names only, so the answer can change once foundNames has run for this label.
std::string Document::knownName(const mv::Label &label) const {
  auto it = found_.find(label.id);
  return mv::safeName(label, it != found_.end() ? it->second : mv::FoundName{});
}

// -1 stands for unknown because 0 is a possible size.
int64_t Document::savedSize(uint32_t id) const {
  auto it = sizes_.find(id);
  return it == sizes_.end() ? -1 : it->second;
}

void Document::noteSize(uint32_t id, int64_t size) { sizes_[id] = size; }

// The message is counted even when there is no session to pass it to, as after a failed open.
void Document::received(const char *path) {
  ++messages_;
  if (session_) session_->received(path);
}

std::string Document::copiesDirectory(std::string *error) {
  if (!copies_dir_.empty()) return copies_dir_;
  /* The user's TEMP, not the private directory a save pointed it at. */
  workspace_.close();
  std::string variable;
  std::string temp = mv::readerTempDirectory(&variable);
  // Clearing the name on failure lets the next call try again and keeps the destructor from
  // removing a directory that was not made.
  if (!mv::makeScratchDirectory(temp, &copies_dir_, error)) copies_dir_.clear();
  return copies_dir_;
}

} // namespace viewer
