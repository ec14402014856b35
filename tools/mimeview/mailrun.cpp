/*
 * mailrun.cpp -- a mailbox's messages, one after another or on threads:
 * the list of messages, each message shown, its attachments saved in a
 * directory of its own.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#endif

#include "charset.h"
#include "convert.h"
#include "mailbox.h"
#include "names.h"
#include "platform.h"
#include "present.h"
#include "render.h"
#include "report.h"
#include "stop.h"

namespace mv {

namespace {

/* What --list-messages says of a message. */
struct Summary {
  bool ok = false;
  std::string error;
  std::string date, from, subject;
  size_t attachments = 0;
};

std::string trimmed(std::string s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

/* The message as the reader's input; false with a reason. */
bool openMessage(const MailboxMessage &message, InputSource *source, std::string *error) {
  if (!message.path.empty()) return openInput(message.path, source, error) == OpenInputResult::Ok;
  openInputBytes(reinterpret_cast<const unsigned char *>(message.bytes.data()),
                 message.bytes.size(), message.where, source);
  return true;
}

/* One conversion of the message for its header facts and labels. */
Summary summarize(const ReaderLibrary &reader, const MailboxMessage &message) {
  Summary summary;
  InputSource source;
  std::string reason;
  if (!openMessage(message, &source, &reason)) {
    summary.error = reason;
    return summary;
  }
  Session session(reader);
  if (session.open(&source, &reason) != OpenResult::Ok) {
    summary.error = reason;
    closeInput(&source);
    return summary;
  }
  PageFacts facts;
  Pass pass(nullptr, nullptr, &facts);
  session.fill(pass, nullptr, nullptr);
  pass.finish();
  closeInput(&source);
  summary.ok = true;
  summary.date = trimmed(decodeHeaderText(facts.date));
  summary.from = trimmed(decodeHeaderText(facts.from));
  summary.subject = trimmed(decodeHeaderText(facts.subject));
  summary.attachments = pass.labels().size();
  return summary;
}

void appendJson(std::string &out, const std::string &text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : toUtf8(text)) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

std::string summaryLine(const Options &o, long number, const Summary &s) {
  if (o.json) {
    std::string line = "{\"number\": " + std::to_string(number) + ", \"date\": ";
    appendJson(line, s.date);
    line += ", \"from\": ";
    appendJson(line, s.from);
    line += ", \"subject\": ";
    appendJson(line, s.subject);
    line += ", \"attachments\": " + std::to_string(s.attachments) + "}\n";
    return line;
  }
  auto cell = [](const std::string &text) {
    std::string shown = printable(text);
    for (char &c : shown) c = c == '\t' ? ' ' : c;
    return shown;
  };
  return std::to_string(number) + "\t" + cell(s.date) + "\t" + cell(s.from) + "\t" +
         cell(s.subject) + "\t" + std::to_string(s.attachments) + "\n";
}

/* DIR/NUMBER-SUBJECT: the Subject made a safe name, short enough. */
std::string messageDirectory(const Options &o, long number, const std::string &subject) {
  /* A Subject's slashes are no directories. */
  std::string flat = subject;
  for (char &c : flat) c = c == '/' || c == '\\' ? '_' : c;
  std::string name = safeCandidate(flat);
  if (name.size() > 80) {
    size_t keep = 80;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  }
  std::string folder = std::to_string(number) + (name.empty() ? "" : "-" + name);
  return joinPath(o.directoryGiven ? o.directory : ".", folder);
}

/* What is done with each message, and how it went. */
class MessageWork {
public:
  /* alone: the mailbox's one message, saved as a message file's would be. */
  MessageWork(const Options &o, const ReaderLibrary &reader, const std::string &mailboxName,
              bool alone)
      : o_(o), reader_(reader), name_(mailboxName), alone_(alone) {}

  /* The status of one message; out: what it prints (a list line), which
   * the caller writes in the mailbox's order. */
  int run(const MailboxMessage &message, std::string *out) {
    std::string shown = "message " + std::to_string(message.number) + " of " + name_;
    if (o_.listMessages) {
      Summary s = summarize(reader_, message);
      if (!s.ok) return bad(message, s.error);
      *out = summaryLine(o_, message.number, s);
      return kExitOk;
    }
    Options m = o_;
    m.input = alone_ ? name_ : shown;
    if (alone_) shown = name_;
    if (o_.extract && !alone_) {
      Summary s = summarize(reader_, message);
      if (!s.ok) return bad(message, s.error);
      if (s.attachments == 0) return kExitOk; /* nothing to save, nothing to say */
      m.directory = messageDirectory(o_, message.number, s.subject);
      m.directoryGiven = true;
    }
    InputSource source;
    std::string reason;
    if (!openMessage(message, &source, &reason)) return bad(message, reason);
    if (!o_.extract && selectedMany()) {
      std::string rule = "\n--- message " + std::to_string(message.number) + " ---\n\n";
      if (message.number != firstShown_) fputs(rule.c_str(), stdout);
      else fputs(rule.c_str() + 1, stdout);
      fflush(stdout);
    }
    int status = showMessage(m, reader_, source, shown);
    closeInput(&source);
    return status;
  }

  void setFirstShown(long n) { firstShown_ = n; }

private:
  bool selectedMany() const { return !(o_.messagesGiven && o_.firstMessage == o_.lastMessage); }

  int bad(const MailboxMessage &message, const std::string &why) {
    error("message " + std::to_string(message.number) + " (" + printable(message.where) +
          "): " + why + "; the others go on");
    return kExitInput;
  }

  const Options &o_;
  const ReaderLibrary &reader_;
  std::string name_;
  bool alone_;
  long firstShown_ = 1;
};

bool selected(const Options &o, long number) {
  return number >= o.firstMessage && (o.lastMessage == 0 || number <= o.lastMessage);
}

/* Holds each mbox message in memory, or writes it to a private file when it
 * is large, and hands it on. */
class SpoolSink : public MboxParser::Sink {
public:
  using Consume = std::function<void(MailboxMessage &)>;
  SpoolSink(const Options &o, std::string dir, Consume consume)
      : o_(o), dir_(std::move(dir)), consume_(std::move(consume)) {}

  void begin(uint64_t offset, bool envelope) override {
    message_ = MailboxMessage{};
    message_.number = ++count_;
    if (!envelope)
      warning("the text before the first \"From \" line is read as message " +
              std::to_string(count_));
    message_.where = "byte " + std::to_string(offset);
    skip_ = !selected(o_, count_);
    failed_.clear();
    buffer_.clear();
  }
  void data(const char *bytes, size_t n) override {
    if (skip_ || !failed_.empty()) return;
    buffer_.append(bytes, n);
    /* Past the size held in memory, the message goes to a file. */
    if (message_.fd < 0 && buffer_.size() > kHeldMessage && !create())
      failed_ = "cannot make its temporary copy: " + std::string(strerror(errno));
    if (message_.fd >= 0 && buffer_.size() >= 65536) flush();
  }
  void end() override {
    if (skip_) return;
    if (message_.fd >= 0) flush();
    else if (failed_.empty()) message_.bytes.swap(buffer_);
    if (!failed_.empty()) {
      release(&message_);
      error("message " + std::to_string(message_.number) + " (" + message_.where + "): " +
            failed_ + "; the others go on");
      status_ = kExitInput;
      return;
    }
    consume_(message_);
  }
  long count() const { return count_; }
  int status() const { return status_; }
  bool pastSelection() const { return o_.lastMessage != 0 && count_ > o_.lastMessage; }

private:
  bool create() {
#ifdef _WIN32
    std::string path = joinPath(dir_, "message-" + std::to_string(count_) + ".eml");
    int fd = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    message_.fd = fd;
    message_.named = path;
    message_.path = path;
#else
    std::string path = joinPath(dir_, "message-XXXXXX");
    int fd = mkstemp(&path[0]);
    if (fd < 0) return false;
    /* Nameless while it is read: nothing is left on any exit. */
    unlink(path.c_str());
    message_.fd = fd;
    message_.path = "/proc/self/fd/" + std::to_string(fd);
#endif
    return true;
  }
  void flush() {
    if (buffer_.empty() || !failed_.empty()) return;
    size_t done = 0;
    while (done < buffer_.size()) {
#ifdef _WIN32
      int put = _write(message_.fd, buffer_.data() + done,
                       static_cast<unsigned>(buffer_.size() - done));
#else
      ssize_t put = write(message_.fd, buffer_.data() + done, buffer_.size() - done);
      if (put < 0 && errno == EINTR) continue;
#endif
      if (put <= 0) {
        failed_ = std::string("cannot write its temporary copy: ") + strerror(errno);
        break;
      }
      done += static_cast<size_t>(put);
    }
    buffer_.clear();
  }

  const Options &o_;
  std::string dir_;
  Consume consume_;
  MailboxMessage message_;
  long count_ = 0;
  bool skip_ = false;
  std::string failed_;
  std::string buffer_;
  int status_ = kExitOk;
};

/* The messages handed to the work, on threads or not; list lines are
 * written in the mailbox's order.  Threads take the messages in batches
 * (a few dozen small ones, or one large one), so that a mailbox of many
 * small messages costs one hand-over per batch rather than per message. */
class Runner {
public:
  Runner(MessageWork &work, int threads) : work_(work), threads_(threads) {}

  void start() {
#ifndef _WIN32
    for (int i = 1; i < threads_; ++i) pool_.emplace_back([this] { worker(); });
#endif
  }

  void add(MailboxMessage message) {
#ifndef _WIN32
    if (threads_ > 1) {
      batchBytes_ += message.bytes.size();
      batch_.push_back(std::move(message));
      if (batch_.size() >= kBatchMessages || batchBytes_ >= kHeldMessage) handOver();
      return;
    }
#endif
    doOne(message);
  }

  int finish() {
#ifndef _WIN32
    if (!batch_.empty()) handOver();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    for (std::thread &t : pool_) t.join();
    pool_.clear();
#endif
    writeInOrder(true);
    return status_;
  }

private:
  /* A message worked on: its status and what it prints. */
  struct Done {
    long number;
    int status;
    std::string out;
  };

  Done runOne(MailboxMessage &message) {
    Done done{message.number, kExitOk, {}};
#ifndef _WIN32
    try {
      done.status = work_.run(message, &done.out);
    } catch (const StopInThread &) {
      done.status = kExitFailure;
    }
#else
    done.status = work_.run(message, &done.out);
#endif
    release(&message);
    return done;
  }

  void doOne(MailboxMessage &message) {
    std::vector<Done> done;
    done.push_back(runOne(message));
    record(done);
  }

  /* Messages done, recorded together: one lock and one write for a batch. */
  void record(std::vector<Done> &done) {
#ifndef _WIN32
    std::lock_guard<std::mutex> lock(outputMutex_);
#endif
    for (Done &d : done) {
      if (d.status != kExitOk && status_ == kExitOk) status_ = d.status;
      done_[d.number] = std::move(d.out);
    }
    writeInOrder(false);
  }

  /* Lines of messages done, from the next one due; all at the end. */
  void writeInOrder(bool all) {
    while (!done_.empty() && (all || done_.begin()->first == nextDue_ ||
                              done_.begin()->first < nextDue_)) {
      fputs(done_.begin()->second.c_str(), stdout);
      nextDue_ = done_.begin()->first + 1;
      done_.erase(done_.begin());
    }
    fflush(stdout);
  }

#ifndef _WIN32
  static constexpr size_t kBatchMessages = 64;

  void handOver() {
    std::unique_lock<std::mutex> lock(mutex_);
    /* A few batches ahead at most: the messages held stay few. */
    room_.wait(lock, [this] { return queue_.size() < static_cast<size_t>(threads_) * 2; });
    queue_.push_back(std::move(batch_));
    batch_.clear();
    batchBytes_ = 0;
    ready_.notify_one();
  }

  void worker() {
    while (true) {
      std::vector<MailboxMessage> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      std::vector<Done> done;
      done.reserve(batch.size());
      for (MailboxMessage &message : batch) done.push_back(runOne(message));
      record(done);
    }
  }
  std::vector<std::thread> pool_;
  std::mutex mutex_, outputMutex_;
  std::condition_variable ready_, room_;
  std::deque<std::vector<MailboxMessage>> queue_;
  std::vector<MailboxMessage> batch_; /* being filled by the reading thread */
  size_t batchBytes_ = 0;
  bool closed_ = false;
#endif

  MessageWork &work_;
  int threads_;
  std::map<long, std::string> done_;
  long nextDue_ = 1;
  int status_ = kExitOk;
};

int processors() {
#ifdef _WIN32
  return 1;
#else
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
#endif
}

} // namespace

int runMailbox(const Options &o, const ReaderLibrary &reader, MailboxKind kind,
               const std::string &path, const std::string &shownName) {
  Options options = o;
  bool one = o.messagesGiven && o.firstMessage == o.lastMessage;
  bool rendering = !o.listMessages && !o.extract && !o.list;
  bool forOne = o.list || o.htmlDirGiven || o.openNumber > 0 ||
                (rendering && o.formatGiven && o.format != Format::Text &&
                 o.format != Format::Ansi) ||
                (o.extract && !o.extractAll);
  /* A mailbox of one message (a message saved with its envelope line) is
   * that message. */
  bool alone = !o.messagesGiven && !o.listMessages && countMessages(path, kind) == 1;
  if (alone) {
    options.messagesGiven = true;
    options.firstMessage = options.lastMessage = 1;
    one = true;
  }
  if (!one && forOne)
    return usageError("--list, --open, --html-dir, --extract=N and the html, tokens and raw "
                      "formats act on one message of a mailbox: choose it with --message=N");

  /* Many messages are listed or saved on threads; they show one by one. */
  int threads = o.jobs > 0 ? o.jobs : processors();
  if (!(o.listMessages || (o.extract && o.extractAll))) threads = 1;
#ifdef _WIN32
  threads = 1;
#endif
  /* One pager per message would not do. */
  if (!one) options.pager = false;
  MessageWork work(options, reader, shownName, alone);
  work.setFirstShown(options.firstMessage);

  std::string runDir, reason, variable;
  if (threads > 1 || kind == MailboxKind::Mbox) {
    if (!makeScratchDirectory(readerTempDirectory(&variable), &runDir, &reason)) {
      error("cannot make a temporary directory: " + reason);
      return kExitFailure;
    }
  }
  if (threads > 1) {
    /* The reader's files go to one private directory for the whole run:
     * the environment is not changed while threads click. */
    fixReaderTemp(runDir);
    catchStops();
    savingInThreads();
  }
  Runner runner(work, threads);
  runner.start();

  int status = kExitOk;
  long found = 0;
  if (kind == MailboxKind::Mbox) {
    FILE *file = openForReading(path);
    if (file == nullptr) {
      error("cannot read " + shownName + ": " + strerror(errno));
      status = kExitInput;
    } else {
      SpoolSink sink(options, runDir, [&](MailboxMessage &m) { runner.add(std::move(m)); });
      MboxParser parser(sink);
      std::vector<char> block(65536);
      size_t got;
      while (!sink.pastSelection() && !stopRequested() &&
             (got = fread(block.data(), 1, block.size(), file)) > 0)
        parser.feed(block.data(), got);
      if (ferror(file)) {
        error("reading " + shownName + " failed: " + strerror(errno));
        status = kExitInput;
      }
      if (!sink.pastSelection()) parser.finish();
      fclose(file);
      found = sink.count();
      if (sink.status() != kExitOk) status = sink.status();
    }
  } else {
    std::vector<std::string> files = messageFiles(path, kind, &reason);
    if (files.empty()) {
      error("cannot read " + shownName + ": " + reason);
      status = kExitInput;
    }
    for (size_t i = 0; i < files.size() && !stopRequested(); ++i) {
      long number = static_cast<long>(i) + 1;
      if (!selected(options, number)) continue;
      MailboxMessage m;
      m.number = number;
      m.path = files[i];
      m.where = files[i].substr(files[i].find_last_of("/\\") + 1);
      runner.add(std::move(m));
    }
    found = static_cast<long>(files.size());
  }
  int worked = runner.finish();
  if (status == kExitOk) status = worked;
  if (!runDir.empty()) removeDirectory(runDir);
  if (stopRequested()) endByStop();
  if (status == kExitOk && o.messagesGiven && o.firstMessage > found) {
    error("no message " + std::to_string(o.firstMessage) + ": " + shownName + " has " +
          plural(static_cast<size_t>(found), "message"));
    status = kExitNoAttachment;
  }
  return status;
}

} // namespace mv
