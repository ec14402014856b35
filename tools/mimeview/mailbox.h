/*
 * mailbox.h -- many messages in one MESSAGE: an mbox file (split at its
 * "From " lines, ">From " quoting undone the mboxrd way, streamed, never
 * loaded whole), a Maildir (cur/ and new/) or a directory of message
 * files.  Each message becomes a file of its own for the reader, which
 * seeks.
 */
#ifndef MIMEVIEW_MAILBOX_H
#define MIMEVIEW_MAILBOX_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "host.h"
#include "options.h"

namespace mv {

enum class MailboxKind { Single, Mbox, Maildir, Directory };

/* What path is: a directory is a Maildir when it has cur/ or new/, else a
 * directory of messages; a file whose first line begins "From " (or any
 * file, with forceMbox) is an mbox. */
MailboxKind mailboxKind(const std::string &path, bool forceMbox);

/* One message of a mailbox, as a file the reader can be given, or held
 * in memory when it is a small message of an mbox. */
struct MailboxMessage {
  long number = 0;      /* from 1, in the mailbox's order */
  std::string path;     /* the file to read; empty: the message is bytes */
  std::string bytes;    /* the message, when it is held in memory */
  std::string where;    /* for reports: "byte 1234" of an mbox, or the file's name */
  int fd = -1;          /* an mbox message's private copy, closed by release() */
  std::string named;    /* that copy's name, when it has one (removed by release) */
};

/* Frees what a message holds (its private copy). */
void release(MailboxMessage *message);

/* An mbox message up to this size is held in memory: a run of many small
 * messages makes no file for each.  Larger ones go to a private file. */
constexpr size_t kHeldMessage = 256 * 1024;

/* The mbox splitter, fed the file's bytes in pieces of any size.  The
 * line terminator is each line's own (LF or CR LF).  A line begins a
 * message when it begins "From ", is the first line or follows an empty
 * line, and reads like an envelope line (isEnvelopeLine); the separator
 * (that line, and the empty line before it) is no part of either message.
 * A "From " line that does not is body text.  ">From ", ">>From "...
 * lose one ">".  Text before the first "From " line is a message of its
 * own.  Memory: the first kLineHead bytes of a line at most. */
class MboxParser {
public:
  class Sink {
  public:
    virtual ~Sink() = default;
    /* A message begins at offset (of its separator) in the mailbox;
     * envelope: false for text before the first separator. */
    virtual void begin(uint64_t offset, bool envelope) = 0;
    virtual void data(const char *bytes, size_t n) = 0;
    virtual void end() = 0;
  };
  static constexpr size_t kLineHead = 1024;

  explicit MboxParser(Sink &sink) : sink_(sink) {}
  void feed(const char *bytes, size_t n);
  void finish();

private:
  void decide();
  void lineDone();
  void emit(const char *bytes, size_t n);
  void open(bool envelope);

  Sink &sink_;
  std::string line_;      /* the head of the current line, while undecided */
  bool deciding_ = true;  /* at the start of a line, not yet decided */
  bool skipping_ = false; /* the rest of a separator line longer than the head */
  std::string blank_;     /* an empty line held: it may belong to a separator */
  bool previousBlank_ = true; /* the line before was empty, or none */
  bool open_ = false;
  uint64_t offset_ = 0, lineStart_ = 0;
};

/* A line of an mbox that separates messages ("From " and an envelope). */
bool isEnvelopeLine(std::string_view line);

/* Whether bytes, the first of a file, begin an mbox: their first line
 * (within the first 1024 bytes) is an envelope line. */
constexpr size_t kMailboxHead = 1024;
bool beginsMailbox(std::string_view head);

/* Splits mbox bytes held in memory, for the fuzz target and the tests:
 * the messages' bytes in order. */
std::vector<std::string> splitMbox(std::string_view bytes);

/* The message files of a Maildir (cur/ and new/) or of a directory, in
 * the order of their names; dot files and directories are passed over.
 * A single message file (Single) is a mailbox of one. */
std::vector<std::string> messageFiles(const std::string &dir, MailboxKind kind,
                                      std::string *error);

/* How many messages the mailbox holds, counting no further than 2. */
long countMessages(const std::string &path, MailboxKind kind);

/* Runs what the options ask on each message of the mailbox. */
int runMailbox(const Options &o, const ReaderLibrary &reader, MailboxKind kind,
               const std::string &path, const std::string &shownName);

/* What mimeview does with one message (main.cpp). */
int showMessage(const Options &o, const ReaderLibrary &reader, InputSource &source,
                const std::string &shownInput);

} // namespace mv

#endif /* MIMEVIEW_MAILBOX_H */
