/*
 * output.cpp -- standard output, the pager and files.
 */
#include "output.h"

#include <stdlib.h>

#include "report.h"
#include "stop.h"

namespace mv {

namespace {

// A threshold rather than a cap: the whole buffer goes out once it holds this much, so after
// 65,000 waiting bytes a write of 1,000 sends 66,000 at once.
constexpr size_t kBlock = 65536;

} // namespace

StdoutOutput::StdoutOutput(const Options &o, bool binary) {
  if (o.pager && !binary && isTerminal(stdout)) {
    const char *variable = getenv("PAGER");
    std::string command = variable != nullptr && *variable != '\0' ? variable : defaultPager();
    /* A pager that is not there would swallow the text: say so and write
     * it directly. */
    if (commandFound(command)) pager_ = pagerOpen(command);
    // Null here means either that the command was not found or that it did not start; out_ then
    // keeps its initial stdout.
    if (pager_ != nullptr)
      out_ = pager_;
    else
      warning("cannot start the pager '" + printable(command) +
              "' (set PAGER); writing directly");
  }
  if (binary) setBinary(stdout);
}

// Closes a pager still open because close() was not called; text waiting in buffer_ is not
// written.
StdoutOutput::~StdoutOutput() {
  if (pager_ != nullptr) pagerClose(pager_);
}

void StdoutOutput::write(const char *data, size_t size) {
  buffer_.append(data, size);
  if (buffer_.size() >= kBlock) flush();
}

int StdoutOutput::close() {
  flush();
  if (pager_ != nullptr) {
    /* Quitting the pager early is not an error. */
    pagerClose(pager_);
    // Cleared so that the destructor does not close the same pager again.
    pager_ = nullptr;
    return kExitOk;
  }
  // fwrite may only have filled stdio's own buffer, so a full disk can first show up in this
  // fflush.
  if (failed_ || fflush(stdout) != 0) {
    error("cannot write the output");
    return kExitFailure;
  }
  return kExitOk;
}

void StdoutOutput::flush() {
  /* After a failed write the rest is dropped; the failure is reported at
   * the end, once the whole message has been read. */
  if (!failed_ && !buffer_.empty() &&
      fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size())
    failed_ = true;
  buffer_.clear();
}

int writeOutput(const Options &o, const std::string &data, bool binary) {
  StdoutOutput out(o, binary);
  out.write(data);
  return out.close();
}

FileOutput::~FileOutput() { abandon(); }

int FileOutput::open(const std::string &path, bool replace) {
  path_ = path;
  replace_ = replace;
  std::string reason;
  if (!makeScratchDirectory(directoryOf(path), &scratch_, &reason) ||
      !outputCreateIn(scratch_, &file_, &reason)) {
    // The directory may exist even though creating the file in it failed.
    abandon();
    error("cannot write " + printable(path) + ": " + reason);
    return kExitSave;
  }
  catchStops();
  noteDebris("", file_.path);
  noteDebrisDirectory(scratch_);
  return kExitOk;
}

void FileOutput::write(const char *data, size_t size) {
  buffer_.append(data, size);
  if (buffer_.size() >= kBlock) flush();
}

void FileOutput::flush() {
  // A stop takes effect here, at the next full block or at close(); cleanup has to precede
  // endByStop, which ends the program.
  if (stopRequested()) {
    abandon();
    endByStop();
  }
  // Once error_ is set, later blocks are dropped, which keeps the first reason for close() to
  // report.
  if (error_.empty() && !buffer_.empty())
    outputWrite(&file_, buffer_.data(), buffer_.size(), &error_);
  buffer_.clear();
}

int FileOutput::close() {
  flush();
  // A failed close counts as a failed write, so the file is not renamed into place.
  if (error_.empty()) outputClose(&file_, &error_);
  PlaceResult placed = PlaceResult::Failed;
  if (error_.empty()) placed = placeFile(file_.path, path_, replace_, &error_);
  // The scratch name is gone after the rename, leaving abandon() just the directory to remove.
  if (placed == PlaceResult::Placed) file_.path.clear();
  abandon();
  if (placed == PlaceResult::Placed) return kExitOk;
  if (placed == PlaceResult::Exists) {
    error(printable(path_) + " exists; use --force to overwrite it");
    return kExitExists;
  }
  error("cannot write " + printable(path_) + ": " + error_);
  return kExitSave;
}

// Can run repeatedly, as from close() and then the destructor: emptied paths skip the removals.
// The file goes before the directory holding it.
void FileOutput::abandon() {
  std::string unused;
  outputClose(&file_, &unused);
  if (!file_.path.empty()) removeFile(file_.path);
  file_.path.clear();
  if (!scratch_.empty()) removeDirectory(scratch_);
  scratch_.clear();
  noteDebris("", "");
  noteDebrisDirectory("");
}

} // namespace mv
