/* mime_bench_generate DIR [SIZE] -- writes the benchmark messages to DIR. */
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "generate.h"

// Writes one .eml file per kind into an existing directory, named by the message's short name; bad
// usage exits with 2, and the first file that cannot be opened, fully written or closed ends the
// run with 1.
int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s DIR [SIZE]\n", argv[0]);
    return 2;
  }
  size_t size = argc == 3 ? strtoull(argv[2], nullptr, 10) : 30000000;
  for (bench::Kind kind : bench::allKinds()) {
    bench::Message m = bench::generate(kind, size);
    std::string path = std::string(argv[1]) + "/" + m.name + ".eml";
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(m.bytes.data(), 1, m.bytes.size(), f) != m.bytes.size() ||
        fclose(f) != 0) {
      perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
