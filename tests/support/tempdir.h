/*
 * tempdir.h -- a fresh directory named by TEMP for the length of a case,
 * where the reader puts the files it makes.
 */
#ifndef MIME_TEST_TEMPDIR_H
#define MIME_TEST_TEMPDIR_H

#include <string>
#include <vector>

namespace th {

/* The names in a directory, "." and ".." left out (none when it is missing). */
std::vector<std::string> filesIn(const std::string &dir);

struct TempDir {
  std::string path;
  /* Makes the directory under /tmp and sets TEMP to it. */
  TempDir();
  /* Removes it and everything in it, read-only parts too, and puts TEMP
   * back as it was. */
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  bool empty() const { return filesIn(path).empty(); }

private:
  std::string savedTemp_;
  bool hadTemp_;
};

} // namespace th

#endif
