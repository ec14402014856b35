/*
 * mailbox.cpp -- mbox splitting, Maildir and directory listing.
 */
#include "mailbox.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include "platform.h"

namespace mv {

namespace {

bool isDirectory(const std::string &path) { return pathKind(path) == PathKind::Directory; }

/* Whether head (the start of a line) can still become a line the parser
 * treats apart: an empty line, "From ", ">...>From ". */
bool mayBeSpecial(const std::string &head) {
  // A lone CR may be the start of an empty CRLF line.
  if (head == "\r") return true;
  size_t quotes = head.find_first_not_of('>');
  std::string_view rest = std::string_view(head).substr(quotes == std::string::npos ? head.size()
                                                                                     : quotes);
  std::string_view from = "From ";
  size_t n = std::min(rest.size(), from.size());
  return rest.substr(0, n) == from.substr(0, n);
}

} // namespace

// Body text can start a line with "From " too, so a sender directly after the blank and a year are
// required as well. "From a@b Mon Jan 1 00:00:00 2024" passes; "From here on" has no year and
// fails.
bool isEnvelopeLine(std::string_view line) {
  if (line.substr(0, 5) != "From ") return false;
  std::string_view rest = line.substr(5);
  size_t sender = rest.find_first_of(" \t\r\n");
  if (sender == 0 || sender == std::string_view::npos) return false;
  /* A year (19xx or 20xx) in the date after the sender. */
  std::string_view date = rest.substr(sender);
  for (size_t i = 0; i + 4 <= date.size(); ++i) {
    bool digits = true;
    for (size_t k = 0; k < 4 && digits; ++k) digits = date[i + k] >= '0' && date[i + k] <= '9';
    // The four digits must not be part of a longer number: 12024 holds "2024" but is no year.
    bool alone = (i == 0 || date[i - 1] < '0' || date[i - 1] > '9') &&
                 (i + 4 == date.size() || date[i + 4] < '0' || date[i + 4] > '9');
    if (digits && alone && (date.substr(i, 2) == "19" || date.substr(i, 2) == "20")) return true;
  }
  return false;
}

/* ---- The parser ---------------------------------------------------------------- */

void MboxParser::open(bool envelope) {
  // Later calls within a message do nothing, so the sink gets one begin for each message, with the
  // offset of the line that opened it.
  if (open_) return;
  open_ = true;
  sink_.begin(lineStart_, envelope);
}

// Message bytes pass through here so that a held empty line goes out ahead of them: once more text
// follows, that line was part of the message. Text before the first separator opens a message
// without an envelope.
void MboxParser::emit(const char *bytes, size_t n) {
  if (n == 0) return;
  open(false);
  if (!blank_.empty()) {
    std::string held;
    held.swap(blank_);
    sink_.data(held.data(), held.size());
  }
  sink_.data(bytes, n);
}

/* The head of the line says what the line is. */
void MboxParser::decide() {
  deciding_ = false;
  bool whole = !line_.empty() && line_.back() == '\n';
  if (line_ == "\n" || line_ == "\r\n") {
    if (!open_) {
      /* An empty first line: the first message begins with it. */
      emit(line_.data(), line_.size());
    } else {
      /* Held: the empty line before a separator is the separator's. */
      if (!blank_.empty()) sink_.data(blank_.data(), blank_.size());
      // Just the latest empty line is held. In "a", two empty lines and a separator, the first
      // empty line is sent on when the second arrives, and the second is dropped with the
      // separator.
      blank_ = line_;
    }
    line_.clear();
    previousBlank_ = true;
    deciding_ = true;
    return;
  }
  // An envelope look-alike in the middle of a paragraph, with no empty line before it, stays text.
  if (previousBlank_ && line_.compare(0, 5, "From ") == 0 && isEnvelopeLine(line_)) {
    if (open_) {
      blank_.clear();
      sink_.end();
      open_ = false;
    }
    open(true);
    // The separator itself never reaches the sink. If its head was cut at kLineHead, feed drops
    // the remainder up to the newline.
    skipping_ = !whole;
    line_.clear();
    previousBlank_ = false;
    if (whole) deciding_ = true;
    return;
  }
  size_t quotes = line_.find_first_not_of('>');
  bool quoted = quotes != std::string::npos && quotes > 0 &&
                line_.compare(quotes, 5, "From ") == 0;
  previousBlank_ = false;
  // One level of quoting is taken off: ">From " becomes "From ", and ">>From " becomes ">From ".
  if (quoted) emit(line_.data() + 1, line_.size() - 1);
  else emit(line_.data(), line_.size());
  line_.clear();
  if (whole) deciding_ = true;
}

// The state lives in members, so input may be cut anywhere, even inside "From " or between CR and
// LF. offset_ counts every byte taken, in all three branches, because begin reports positions from
// it.
void MboxParser::feed(const char *bytes, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (skipping_) {
      const char *nl = static_cast<const char *>(memchr(bytes + i, '\n', n - i));
      size_t stop = nl == nullptr ? n : static_cast<size_t>(nl - bytes) + 1;
      offset_ += stop - i;
      i = stop;
      if (nl != nullptr) {
        skipping_ = false;
        deciding_ = true;
      }
      continue;
    }
    if (!deciding_) {
      /* The rest of a plain line, up to its end, in one piece. */
      const char *nl = static_cast<const char *>(memchr(bytes + i, '\n', n - i));
      size_t stop = nl == nullptr ? n : static_cast<size_t>(nl - bytes) + 1;
      emit(bytes + i, stop - i);
      offset_ += stop - i;
      i = stop;
      if (nl != nullptr) deciding_ = true;
      continue;
    }
    if (line_.empty()) lineStart_ = offset_;
    char c = bytes[i++];
    ++offset_;
    line_ += c;
    // The newline is tested first, so a line that ends is decided whole; kLineHead bounds what is
    // collected from a very long one.
    if (c == '\n' || line_.size() >= kLineHead || !mayBeSpecial(line_)) decide();
  }
}

void MboxParser::finish() {
  // A last line without a newline may still be waiting for its decision, such as a text that ends
  // in "Fro".
  if (deciding_ && !line_.empty()) decide();
  /* The empty line at the end of the last message is the mailbox's. */
  blank_.clear();
  if (open_) sink_.end();
  open_ = false;
}

/* ---- Whole mailboxes in memory -------------------------------------------------- */

namespace {

class StringSink : public MboxParser::Sink {
public:
  void begin(uint64_t, bool) override { messages.emplace_back(); }
  void data(const char *bytes, size_t n) override { messages.back().append(bytes, n); }
  void end() override {}
  std::vector<std::string> messages;
};

} // namespace

namespace {

class CountingSink : public MboxParser::Sink {
public:
  void begin(uint64_t, bool) override { ++count; }
  void data(const char *, size_t) override {}
  void end() override {}
  long count = 0;
};

} // namespace

long countMessages(const std::string &path, MailboxKind kind) {
  if (kind != MailboxKind::Mbox) {
    std::string unused;
    // messageFiles writes through its error pointer when it finds nothing, so it needs a real
    // string even here.
    return static_cast<long>(messageFiles(path, kind, &unused).size());
  }
  FILE *file = openForReading(path);
  if (file == nullptr) return 0;
  CountingSink sink;
  MboxParser parser(sink);
  std::vector<char> block(65536);
  size_t got;
  // Reading ends soon after a second message begins, so a large mailbox is not read through. A
  // result of 0 or 1 is exact; a higher one means only that there are several.
  while ((got = fread(block.data(), 1, block.size(), file)) > 0 && sink.count < 2)
    parser.feed(block.data(), got);
  fclose(file);
  parser.finish();
  return sink.count;
}

std::vector<std::string> splitMbox(std::string_view bytes) {
  StringSink sink;
  MboxParser parser(sink);
  parser.feed(bytes.data(), bytes.size());
  parser.finish();
  return sink.messages;
}

/* ---- Kinds and directories ------------------------------------------------------ */

MailboxKind mailboxKind(const std::string &path, bool forceMbox) {
  if (isDirectory(path)) {
    return isDirectory(joinPath(path, "cur")) || isDirectory(joinPath(path, "new"))
               ? MailboxKind::Maildir
               : MailboxKind::Directory;
  }
  if (forceMbox) return MailboxKind::Mbox;
  FILE *file = openForReading(path);
  // A file that cannot be opened counts as a single message, and messageFiles then hands back its
  // path.
  if (file == nullptr) return MailboxKind::Single;
  char head[kMailboxHead];
  size_t got = fread(head, 1, sizeof head, file);
  fclose(file);
  return beginsMailbox(std::string_view(head, got)) ? MailboxKind::Mbox : MailboxKind::Single;
}

bool beginsMailbox(std::string_view head) {
  // The first line is judged by at most kMailboxHead bytes, whether or not its newline lies among
  // them.
  head = head.substr(0, kMailboxHead);
  return isEnvelopeLine(head.substr(0, head.find('\n')));
}

namespace {

// A directory that cannot be opened adds nothing, just like an empty one.
void filesIn(const std::string &dir, std::vector<std::string> *names) {
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(joinPath(dir, "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (found.cFileName[0] == '.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    names->push_back(joinPath(dir, found.cFileName));
  } while (FindNextFileA(h, &found));
  FindClose(h);
#else
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent *entry = readdir(d)) {
    if (entry->d_name[0] == '.') continue;
    std::string path = joinPath(dir, entry->d_name);
    /* A link is taken too: one that leads nowhere is reported, not lost. */
    PathKind kind = pathKind(path);
    if (kind == PathKind::File || kind == PathKind::Link) names->push_back(path);
  }
  closedir(d);
#endif
}

} // namespace

std::vector<std::string> messageFiles(const std::string &dir, MailboxKind kind,
                                      std::string *error) {
  std::vector<std::string> files;
  if (kind == MailboxKind::Single) return {dir}; /* a message file: a mailbox of one */
  if (kind == MailboxKind::Maildir) {
    /* A Maildir's names begin with the delivery time: their order is the
     * order of arrival. */
    std::vector<std::string> cur, fresh;
    filesIn(joinPath(dir, "cur"), &cur);
    filesIn(joinPath(dir, "new"), &fresh);
    files = cur;
    files.insert(files.end(), fresh.begin(), fresh.end());
    // Sorting by full path would put all of cur before new. By file name, new/1700000100.a comes
    // before cur/1700000200.b.
    auto base = [](const std::string &p) { return p.substr(p.find_last_of("/\\") + 1); };
    std::sort(files.begin(), files.end(),
              [&](const std::string &a, const std::string &b) { return base(a) < base(b); });
  } else {
    filesIn(dir, &files);
    std::sort(files.begin(), files.end());
  }
  // error is written only in this case, so callers must not read it as set after a list with
  // entries.
  if (files.empty()) *error = "a directory that holds no message files";
  return files;
}

// The descriptor is closed before the file is removed, since Windows commonly refuses to delete an
// open file. named must therefore hold only a file that this message owns. The fields are reset,
// so a second call does nothing.
void release(MailboxMessage *message) {
#ifdef _WIN32
  if (message->fd >= 0) _close(message->fd);
#else
  if (message->fd >= 0) close(message->fd);
#endif
  message->fd = -1;
  if (!message->named.empty()) removeFile(message->named);
  message->named.clear();
  // Swapping with an empty string gives the memory back; clear() may keep the capacity.
  std::string().swap(message->bytes);
}

} // namespace mv
