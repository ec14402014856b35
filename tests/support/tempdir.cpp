/* Temporary directories for the tests. */
#include "tempdir.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace th {

std::vector<std::string> filesIn(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (struct dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

/* Removes path, a directory's contents first; a case may have left parts
 * of it read-only.  Symbolic links are removed, never followed. */
static void removeTree(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    for (const std::string &name : filesIn(path)) removeTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

TempDir::TempDir() {
  const char *temp = getenv("TEMP");
  hadTemp_ = temp != nullptr;
  if (hadTemp_) savedTemp_ = temp;
  char name[] = "/tmp/mimetest.XXXXXX";
  path = mkdtemp(name) ? name : "";
  setenv("TEMP", path.c_str(), 1);
}

TempDir::~TempDir() {
  if (!path.empty()) removeTree(path);
  if (hadTemp_)
    setenv("TEMP", savedTemp_.c_str(), 1);
  else
    unsetenv("TEMP");
}

} // namespace th
