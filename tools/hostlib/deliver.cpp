/*
 * deliver.cpp -- saving what one click delivers.  Every file is written in
 * a private directory inside its destination's directory and renamed into
 * place only when complete, so nothing appears under its final name half
 * written and a stop leaves nothing behind.  The reader's TEMP points at
 * the same directory, so that a file the reader decoded itself needs only
 * that rename.
 */
#include "deliver.h"
#include "labelview.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "ascii.h"
#include "partname.h"
#include "platform.h"
#include "stop.h"

namespace mv {

namespace {

constexpr size_t kReadBlock = 64 * 1024;
/* What a look at a uuencoded block reads: its "begin" line. */
constexpr size_t kBeginLook = 4096;

// Borrows the OutputFile, which must outlive it. error holds what outputWrite reported, and save
// also stores a failed close there, so one field explains a failed file.
class FileSink : public ByteSink {
public:
  explicit FileSink(OutputFile &file) : file_(file) {}
  bool write(const unsigned char *data, size_t size) override {
    return outputWrite(&file_, data, size, &error);
  }
  std::string error;

private:
  OutputFile &file_;
};

class StdoutSink : public ByteSink {
public:
  // Runs in each save that gets as far as decoding, even one that writes to a file, because save
  // builds both sinks before it picks one.
  StdoutSink() { setBinary(stdout); }
  bool write(const unsigned char *data, size_t size) override {
    return fwrite(data, 1, size, stdout) == size;
  }
};

class NullSink : public ByteSink {
public:
  bool write(const unsigned char *, size_t) override { return true; }
};

// A part can turn out to be uuencoded by its own header lines, so an unnamed one is searched for a
// "begin" line too. A Decoded file passes through the decoder unparsed and could not yield one.
bool wantsBeginName(const Label &label) {
  Layout layout = labelLayout(label);
  return layout == Layout::UuBlock || (layout == Layout::Part && nameCandidate(label).empty());
}

/* A part's header block names it (its label may not, or may give the
 * wrong one of its names); a uuencoded block has no header block of its
 * own. */
bool wantsHeaderName(const Label &label) { return labelLayout(label) != Layout::UuBlock; }

/* The header block around offset row of the message: up to kHeaderLook
 * bytes on either side are read. */
std::string headerBlockAt(Session &session, int64_t row) {
  // A row that is negative or past the end of the message has no block to read. Otherwise the
  // window is clamped at both ends: at row 100, at most 100 bytes are read before it.
  uint64_t size = session.messageSize();
  if (row < 0 || static_cast<uint64_t>(row) > size) return "";
  uint64_t at = static_cast<uint64_t>(row);
  size_t before = at < kHeaderLook ? static_cast<size_t>(at) : kHeaderLook;
  size_t after = size - at < kHeaderLook ? static_cast<size_t>(size - at) : kHeaderLook;
  std::string bytes(before + after, '\0');
  if (!session.messageBytes(row - static_cast<int64_t>(before),
                            reinterpret_cast<unsigned char *>(&bytes[0]), bytes.size()))
    return "";
  // before == at holds exactly when the window reaches back to offset 0, so its first byte is the
  // message's first.
  return std::string(headerBlockAround(bytes, before, before == at));
}

SaveOutcome failed(const std::string &error) {
  SaveOutcome outcome;
  outcome.result = SaveResult::Failed;
  outcome.error = error;
  return outcome;
}

} // namespace

// A uuencoded block qualifies by its "begin" line, the other layouts by their header block.
bool mayFindNames(const Label &label) {
  return wantsBeginName(label) || wantsHeaderName(label);
}

Workspace::~Workspace() { close(); }

bool Workspace::enter(const std::string &dir, std::string *error) {
  // Saves into the same directory share one scratch directory. For another one, the old directory
  // is closed first, before scratch_ is overwritten and its name lost.
  if (!scratch_.empty() && parent_ == dir) return true;
  close();
  if (!makeScratchDirectory(dir, &scratch_, error)) {
    scratch_.clear();
    return false;
  }
  parent_ = dir;
  noteDebrisDirectory(scratch_);
  pointed_ = pointReaderTemp(scratch_);
  // Still a success: the scratch directory serves for the output even when the reader's TEMP could
  // not be pointed at it. pointed_ keeps the difference for whyNoFile.
  if (!pointed_) restoreReaderTemp();
  return true;
}

void Workspace::enterAnywhere() {
  if (!scratch_.empty()) return; /* any private directory does for the reader */
  std::string variable, reason;
  /* When none can be made, the reader tries TEMP as the user set it. */
  enter(readerTempDirectory(&variable), &reason);
}

// May be called repeatedly: with scratch_ empty there is no directory to remove. save removes its
// own files before it comes here by way of endByStop.
void Workspace::close() {
  if (!scratch_.empty()) removeDirectory(scratch_);
  scratch_.clear();
  parent_.clear();
  noteDebrisDirectory("");
  restoreReaderTemp();
  pointed_ = false;
}

void Workspace::endByStop() {
  close();
  // The qualifier is needed: a plain endByStop() would call this method again.
  mv::endByStop();
}

// Goes from the surest evidence to the weakest: the last click's own write error, then whether the
// reader was using our directory, then a trial of the directory it would have used. writeFailure_
// is replaced by each save's click, so ask before the next save.
std::string Workspace::whyNoFile() const {
  if (!writeFailure_.empty()) return "it could not write its temporary file: " + writeFailure_;
  if (pointed_) return "it could not read or decode it";
  std::string variable;
  std::string dir = readerTempDirectory(&variable);
  std::string from = variable.empty() ? "the system's temporary directory" : "from " + variable;
  std::string probe, reason;
  if (dir.size() > 255 - 9)
    return "the temporary directory " + dir + " (" + from + ") is longer than the 255 characters"
           " the reader takes; set TEMP or TMPDIR to a shorter one";
  if (!makeScratchDirectory(dir, &probe, &reason))
    return "it cannot create its temporary file in " + dir + " (" + from + "): " + reason +
           "; set TEMP or TMPDIR to a writable directory";
  removeDirectory(probe);
  return "it could not write its temporary file in " + dir + " (" + from +
         "), or could not read or decode the attachment";
}

// The directory is entered before the click, so that the reader's file lands on the destination's
// file system. That file is then either renamed into place or fed through a Decoder into a working
// file, which is renamed last. Standard output, devices and FIFOs are written directly and can't
// be undone.
SaveOutcome Workspace::save(Session &session, const Label &label, const std::string &path,
                            bool replace, bool asDelivered) {
  bool toStdout = path == "-";
  PathKind kind = toStdout ? PathKind::Special : pathKind(path);
  // A directory can't be replaced, so that is an error; without replace it counts as a name
  // already taken, like a file or link.
  if (kind == PathKind::Directory && replace) return failed("is a directory");
  if (kind == PathKind::File || kind == PathKind::Link || kind == PathKind::Directory) {
    if (!replace) {
      SaveOutcome outcome;
      outcome.result = SaveResult::Exists;
      return outcome;
    }
  }
  /* A device or FIFO is written into, standard output too. */
  bool intoExisting = toStdout || kind == PathKind::Special;
  std::string reason;
  if (intoExisting)
    enterAnywhere();
  else if (!enter(directoryOf(path), &reason))
    return failed(reason);

  ClickOutcome click = session.click(label.id);
  writeFailure_ = click.writeFailure;
  std::string delivered = click.delivered;
  if (stopRequested()) {
    if (!delivered.empty()) removeFile(delivered);
    endByStop();
  }
  if (delivered.empty()) {
    SaveOutcome outcome;
    outcome.result = SaveResult::NoFile;
    return outcome;
  }
  noteDebris(delivered, "");
  Layout layout = asDelivered ? Layout::Decoded : labelLayout(label);

  SaveOutcome outcome;
  if (layout == Layout::Decoded && !intoExisting) {
    /* Already the attachment: renamed into place, copied only when that
     * cannot be done (another file system). */
    uint64_t size = 0;
    // Taken before the rename, after which nothing is left under the delivered name.
    bool sized = fileSize(delivered, &size);
    makeUsual(delivered);
    PlaceResult placed = placeFile(delivered, path, replace, &reason);
    // Only a failed rename of a file whose size could be read goes on to the copy below. After a
    // successful one the delivered file is the result and must not be removed.
    if (placed != PlaceResult::Failed || !sized) {
      if (placed != PlaceResult::Placed) removeFile(delivered);
      noteDebris("", "");
      outcome.result = placed == PlaceResult::Placed ? SaveResult::Saved
                       : placed == PlaceResult::Exists ? SaveResult::Exists
                                                       : SaveResult::Failed;
      outcome.bytes = size;
      outcome.error = reason;
      return outcome;
    }
  }

  FILE *in = openForReading(delivered);
  if (in == nullptr) {
    removeFile(delivered);
    noteDebris("", "");
    return failed("cannot read the reader's file " + delivered + ": " + strerror(errno));
  }
  OutputFile file;
  bool opened = toStdout || (intoExisting ? outputOpenExisting(path, &file, &reason)
                                          : outputCreateIn(scratch_, &file, &reason));
  if (!opened) {
    fclose(in);
    removeFile(delivered);
    noteDebris("", "");
    return failed(reason);
  }
  // Empty means there is no file of ours to remove or rename; the cleanup and placing below rely
  // on this.
  std::string working = intoExisting ? "" : file.path;
  noteDebris(delivered, working);
  FileSink fileSink(file);
  StdoutSink stdoutSink;
  // The cast gives both arms the common type ByteSink; the two sink classes are otherwise
  // unrelated.
  ByteSink &sink = toStdout ? static_cast<ByteSink &>(stdoutSink) : fileSink;
  Decoder decoder(layout, labelTransfer(label), sink);

  std::vector<unsigned char> block(kReadBlock);
  uint64_t taken = 0;
  size_t got;
  bool ok = true;
  // A count of 0 means the end or a read error, so ferror is asked before the file is closed.
  while (ok && !stopRequested() && (got = fread(block.data(), 1, block.size(), in)) > 0) {
    ok = decoder.feed(block.data(), got);
    // Counts delivered bytes, not decoded ones, because it serves as an offset into the message.
    taken += got;
  }
  bool readFailed = ferror(in) != 0;
  fclose(in);
  removeFile(delivered);
  if (ok && !readFailed && !stopRequested()) {
    /* The row ends where the next delimiter begins: when that is a "--"
     * boundary line, the line break before it is the boundary's. */
    unsigned char next[2];
    // Only a Part is delivered byte for byte as in the message. With rowStart 1000 and 500 bytes
    // taken, offsets 1500 and 1501 are looked at. next is read only once messageBytes has filled
    // it; if that fails, the final line break is kept.
    bool beforeBoundary = layout == Layout::Part && click.rowStart >= 0 &&
                          session.messageBytes(click.rowStart + static_cast<int64_t>(taken),
                                               next, 2) &&
                          next[0] == '-' && next[1] == '-';
    ok = decoder.finish(beforeBoundary);
  }
  // fwrite may only have buffered the bytes, so a full disk or closed pipe can first show here.
  if (toStdout && ok) ok = fflush(stdout) == 0;
  std::string closeError;
  // The file is closed even after a failure, since outputClose comes before the test of ok; an
  // earlier error is not overwritten.
  if (!toStdout && !outputClose(&file, &closeError) && ok) {
    ok = false;
    fileSink.error = closeError;
  }
  if (stopRequested()) {
    if (!working.empty()) removeFile(working);
    endByStop();
  }
  outcome.bytes = decoder.written();
  outcome.beginName = decoder.beginName();
  outcome.problem = decoder.problem();
  outcome.problems = decoder.problems();
  if (!ok || readFailed) {
    if (!working.empty()) removeFile(working);
    noteDebris("", "");
    return failed(readFailed  ? "cannot read the reader's file " + delivered
                  : toStdout ? "cannot write to standard output"
                             : fileSink.error);
  }
  if (!working.empty()) {
    // The path may have been taken since the check at the start, so Exists can still come back
    // here.
    PlaceResult placed = placeFile(working, path, replace, &reason);
    if (placed != PlaceResult::Placed) {
      removeFile(working);
      noteDebris("", "");
      outcome.result = placed == PlaceResult::Exists ? SaveResult::Exists : SaveResult::Failed;
      outcome.error = reason;
      return outcome;
    }
  }
  noteDebris("", "");
  outcome.result = SaveResult::Saved;
  return outcome;
}

// The click is made only to learn rowStart; the file it delivers is removed unread.
std::string headerBlockOf(Session &session, const Label &label) {
  if (labelLayout(label) == Layout::UuBlock) return "";
  ClickOutcome click = session.click(label.id, kBeginLook);
  if (!click.delivered.empty()) removeFile(click.delivered);
  return headerBlockAt(session, click.rowStart);
}

// One click serves both searches. The header block is read from the message itself, so its names
// are returned even when the reader delivered nothing.
FoundName Workspace::findNames(Session &session, const Label &label) {
  FoundName found;
  ClickOutcome click = session.click(label.id, kBeginLook);
  if (wantsHeaderName(label)) {
    std::string block = headerBlockAt(session, click.rowStart);
    found.header = headerBlockName(block);
    found.type = headerBlockType(block);
    found.blockRead = !block.empty();
    std::string disposition = lowered(headerBlockField(block, "content-disposition"));
    // Only the start is compared, so "Attachment; filename=x" counts as well.
    found.attached = disposition.compare(0, 10, "attachment") == 0;
  }
  if (click.delivered.empty()) return found;
  FILE *in = wantsBeginName(label) ? openForReading(click.delivered) : nullptr;
  if (in != nullptr) {
    std::vector<unsigned char> start(kBeginLook);
    size_t got = fread(start.data(), 1, start.size(), in);
    fclose(in);
    NullSink nowhere;
    Decoder decoder(labelLayout(label), labelTransfer(label), nowhere);
    // The decoder parses the line just as a save would: "begin 644 a.txt" and its line break, with
    // data after it, give "a.txt". finish is not called, as the decoded bytes are not wanted.
    decoder.feed(start.data(), got);
    found.begin = decoder.beginName();
  }
  removeFile(click.delivered);
  return found;
}

} // namespace mv
