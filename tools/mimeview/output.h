/*
 * output.h -- where a rendering goes: standard output (through the pager
 * when asked for on a terminal) or a file, written in blocks as the
 * renderer goes.
 */
#ifndef MIMEVIEW_OUTPUT_H
#define MIMEVIEW_OUTPUT_H

#include <stdio.h>

#include <string>

#include "options.h"
#include "platform.h"
#include "render.h"

namespace mv {

class StdoutOutput : public Output {
public:
  using Output::write;
  /* binary: the bytes go out as they are (no pager, no newline
   * translation). */
  StdoutOutput(const Options &o, bool binary);
  ~StdoutOutput() override;
  StdoutOutput(const StdoutOutput &) = delete;
  StdoutOutput &operator=(const StdoutOutput &) = delete;

  void write(const char *data, size_t size) override;
  /* Everything written: kExitOk, or kExitFailure after saying so. */
  int close();

private:
  void flush();

  FILE *out_ = stdout;
  FILE *pager_ = nullptr;
  std::string buffer_;
  bool failed_ = false;
};

/* Writes data to standard output (or the pager) in one go. */
int writeOutput(const Options &o, const std::string &data, bool binary);

/* A file that appears under its name only when complete: written in a
 * private directory beside it, then renamed into place.  A stop (Ctrl-C,
 * SIGTERM) while it is written removes it and ends mimeview. */
class FileOutput : public Output {
public:
  using Output::write;
  FileOutput() = default;
  ~FileOutput() override;
  FileOutput(const FileOutput &) = delete;
  FileOutput &operator=(const FileOutput &) = delete;

  /* kExitOk, or kExitSave after saying why not.  The directory of path
   * exists. */
  int open(const std::string &path, bool replace);
  void write(const char *data, size_t size) override;
  /* kExitOk once the file is in place; kExitExists (without replace) or
   * kExitSave after saying why not. */
  int close();

private:
  void flush();
  void abandon();

  std::string path_;
  bool replace_ = false;
  std::string scratch_; /* the private directory, "" when none */
  OutputFile file_;
  std::string buffer_;
  std::string error_; /* the first failed write */
};

} // namespace mv

#endif /* MIMEVIEW_OUTPUT_H */
