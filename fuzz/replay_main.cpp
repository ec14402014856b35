/*
 * A main for the fuzz targets where libFuzzer is not available: runs every
 * file named on the command line (directories: every file below them, in
 * name order) through the target once.
 *
 *   fuzz_pipeline [--raw] FILE|DIR...
 *
 * --raw: the files are plain documents rather than fuzz inputs: each is run
 * with the target's control bytes all zero in front of it (the target's
 * ordinary case).  Options libFuzzer would take (-runs=N and the like) are
 * ignored, so that the same command line serves both builds.
 */
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);
/* Number of control bytes a target reads before its document, if any. */
extern "C" __attribute__((weak)) const size_t mimeFuzzControlBytes;

static bool readWhole(const std::string &path, std::string *bytes) {
  FILE *fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  char block[65536];
  size_t n;
  bytes->clear();
  while ((n = fread(block, 1, sizeof block, fp)) > 0) bytes->append(block, n);
  bool ok = !ferror(fp);
  fclose(fp);
  return ok;
}

static void collect(const std::string &path, std::vector<std::string> *files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return;
  }
  if (S_ISREG(st.st_mode)) files->push_back(path);
  if (!S_ISDIR(st.st_mode)) return;
  DIR *d = opendir(path.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) collect(name, files);
}

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  bool raw = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--raw") == 0) raw = true;
    else if (argv[i][0] == '-') continue;
    else collect(argv[i], &files);
  }
  size_t prefix = raw && &mimeFuzzControlBytes != nullptr ? mimeFuzzControlBytes : 0;
  int failed = 0;
  std::string bytes;
  for (const std::string &file : files) {
    if (!readWhole(file, &bytes)) {
      fprintf(stderr, "replay: cannot read %s\n", file.c_str());
      failed = 1;
      continue;
    }
    bytes.insert(0, prefix, '\0');
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  fprintf(stderr, "replay: %zu inputs run\n", files.size());
  return failed;
}
