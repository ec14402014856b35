/*
 * neveropencases.h -- the cases of tests/data/neveropen-cases.txt, read
 * for the classifier's tests on Linux (GoogleTest) and under wine.
 */
#ifndef MIME_TEST_NEVEROPENCASES_H
#define MIME_TEST_NEVEROPENCASES_H

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "neveropen.h"

struct NeverOpenCase {
  int line;
  std::string verdictName; /* as written */
  mv::Hazard verdict;
  std::string name, type, head;
};

/* A field with its escapes (\xHH, \n, \r, \t, \\) undone; "-" is empty. */
inline std::string neverOpenField(const std::string &text) {
  if (text == "-") return "";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
  }
  return out;
}

/* The cases, in file order; an unknown verdict gives a case whose
 * verdictName says so and whose verdict is None (the test fails it). */
inline std::vector<NeverOpenCase> readNeverOpenCases(const std::string &path) {
  static const struct {
    const char *word;
    mv::Hazard hazard;
  } kVerdicts[] = {{"opens", mv::Hazard::None},         {"program", mv::Hazard::Program},
                   {"webpage", mv::Hazard::WebPage},    {"active", mv::Hazard::ActiveDocument},
                   {"macros", mv::Hazard::Macros},      {"installer", mv::Hazard::Installer},
                   {"diskimage", mv::Hazard::DiskImage}, {"hiddenend", mv::Hazard::HiddenEnd}};
  std::vector<NeverOpenCase> cases;
  FILE *in = fopen(path.c_str(), "rb");
  if (in == nullptr) return cases;
  std::string text;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, in)) > 0) text.append(block, n);
  fclose(in);
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    NeverOpenCase c{number, fields[0], mv::Hazard::None, "", "", ""};
    bool known = false;
    for (const auto &v : kVerdicts)
      if (fields[0] == v.word) c.verdict = v.hazard, known = true;
    if (!known || fields.size() != 4) c.verdictName = "malformed: " + line;
    if (fields.size() == 4) {
      c.name = neverOpenField(fields[1]);
      c.type = neverOpenField(fields[2]);
      c.head = neverOpenField(fields[3]);
    }
    cases.push_back(c);
  }
  return cases;
}

#endif /* MIME_TEST_NEVEROPENCASES_H */
