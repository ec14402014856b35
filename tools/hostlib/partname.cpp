/*
 * partname.cpp -- a part's header block found around the reader's row, and
 * the file name its Content-Disposition and Content-Type parameters give.
 */
#include "partname.h"

#include <algorithm>
#include <vector>

#include "ascii.h"
#include "charset.h"

namespace mv {

namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/* Blanks, and the line feed a fold leaves in a value read with its folds. */
bool isSpace(char c) { return isBlank(c) || c == '\n'; }

std::string_view withoutCr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

/* Where the line holding the byte before at begins: after the last line
 * feed before at, or 0. */
size_t lineStartBefore(std::string_view bytes, size_t at) {
  size_t nl = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
  return nl == std::string_view::npos ? 0 : nl + 1;
}

/* An empty line ends a header block; so does a boundary line, which a
 * block cut short runs into. */
bool endsBlock(std::string_view line) {
  line = withoutCr(line);
  return line.empty() || line.substr(0, 2) == "--";
}

/* The unfolded value of the block's first field called name, without its
 * line breaks (with folds, a line feed where each fold was, so that a name
 * can drop the fold as the reader does); false when there is none. */
bool fieldValue(std::string_view block, std::string_view name, std::string *value,
                bool folds = false) {
  size_t at = 0;
  while (at < block.size()) {
    size_t nl = block.find('\n', at);
    size_t end = nl == std::string_view::npos ? block.size() : nl;
    std::string_view line = withoutCr(block.substr(at, end - at));
    at = nl == std::string_view::npos ? block.size() : nl + 1;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view field = line.substr(0, colon);
    while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
    if (!sameNoCase(field, name)) continue;
    *value = std::string(line.substr(colon + 1));
    while (at < block.size() && isBlank(block[at])) {
      nl = block.find('\n', at);
      end = nl == std::string_view::npos ? block.size() : nl;
      if (folds) *value += '\n';
      *value += withoutCr(block.substr(at, end - at));
      at = nl == std::string_view::npos ? block.size() : nl + 1;
    }
    return true;
  }
  return false;
}

/* One RFC 2231 section: name*N (as written) or name*N* (percent-encoded;
 * section 0 begins with charset'language'). */
struct Section {
  unsigned long number;
  bool encoded;
  std::string value;
};

/* What a field says of one parameter; the first of each form is kept. */
struct Parameter {
  std::vector<Section> sections;
  bool hasExtended = false, hasPlain = false;
  std::string extended; /* name*= */
  std::string plain;    /* name= */
};

/* attribute, lower-cased, as a form of the parameter called name. */
void take(const std::string &attribute, const std::string &name, std::string value,
          Parameter *p) {
  if (attribute == name) {
    if (!p->hasPlain) p->plain = std::move(value);
    p->hasPlain = true;
    return;
  }
  if (attribute.compare(0, name.size(), name) != 0 || attribute.size() < name.size() + 1 ||
      attribute[name.size()] != '*')
    return;
  std::string_view rest = std::string_view(attribute).substr(name.size() + 1);
  if (rest.empty()) { /* name*= */
    if (!p->hasExtended) p->extended = std::move(value);
    p->hasExtended = true;
    return;
  }
  bool encoded = rest.back() == '*';
  if (encoded) rest.remove_suffix(1);
  if (rest.empty()) return;
  /* Nine digits at most, so that the number fits in 32 bits. */
  if (rest.size() > 9) return;
  unsigned long number = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return;
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  p->sections.push_back({number, encoded, std::move(value)});
}

/* The parameters of a field's value (after its first item, the type or
 * the disposition): attribute=value pairs split at ";", a value quoted
 * (backslash escaping a quote or a backslash; one with no closing quote
 * runs to the end of the field) or up to the next ";". */
Parameter parameter(std::string_view value, const std::string &name) {
  Parameter p;
  size_t i = value.find(';');
  while (i < value.size()) {
    ++i; /* past the ";" */
    size_t equals = value.find_first_of("=;", i);
    if (equals == std::string_view::npos || value[equals] == ';') {
      i = equals;
      continue;
    }
    std::string attribute;
    for (size_t k = i; k < equals; ++k)
      if (!isSpace(value[k])) attribute += lower(value[k]);
    i = equals + 1;
    while (i < value.size() && isSpace(value[i])) ++i;
    std::string text;
    if (i < value.size() && value[i] == '"') {
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size() &&
            (value[i + 1] == '"' || value[i + 1] == '\\'))
          ++i;
        text += value[i];
      }
      if (i == value.size())
        while (!text.empty() && isSpace(text.back())) text.pop_back();
      i = value.find(';', i);
    } else {
      size_t end = value.find(';', i);
      if (end == std::string_view::npos) end = value.size();
      text = std::string(value.substr(i, end - i));
      while (!text.empty() && isSpace(text.back())) text.pop_back();
      i = end;
    }
    take(attribute, name, std::move(text), &p);
  }
  return p;
}

/* The sections joined in the order of their numbers, the first of each
 * number, a gap passed over; decoded in section 0's charset when any is
 * percent-encoded, else as header text. */
std::string joined(std::vector<Section> sections) {
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Section &a, const Section &b) { return a.number < b.number; });
  std::string bytes, charset;
  bool anyEncoded = false;
  for (size_t k = 0; k < sections.size(); ++k) {
    const Section &s = sections[k];
    if (k > 0 && sections[k - 1].number == s.number) continue;
    if (!s.encoded) {
      bytes += withoutFolds(s.value);
      continue;
    }
    anyEncoded = true;
    std::string unfoldedValue = withoutFolds(s.value);
    std::string_view text = unfoldedValue;
    size_t q1 = text.find('\'');
    size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
    if (s.number == 0 && q2 != std::string_view::npos) {
      charset = std::string(text.substr(0, q1));
      text = text.substr(q2 + 1);
    }
    bytes += percentDecoded(text);
  }
  return anyEncoded ? textInCharset(charset, bytes) : decodeHeaderText(bytes);
}

std::string decoded(const Parameter &p) {
  std::string name;
  if (!p.sections.empty()) name = joined(p.sections);
  if (name.empty() && p.hasExtended) name = joined({{0, true, p.extended}});
  /* Decoded as the label's name is: it may be the same value. */
  if (name.empty() && p.hasPlain) name = decodeName(p.plain);
  return name;
}

/* name cut to kPartNameMax bytes at a character boundary, its extension
 * (the last dot and up to 16 bytes after it) kept. */
std::string shortened(std::string name) {
  if (name.size() <= kPartNameMax) return name;
  size_t dot = name.rfind('.');
  std::string extension =
      dot != std::string::npos && dot > 0 && name.size() - dot <= 17 ? name.substr(dot) : "";
  size_t keep = kPartNameMax - extension.size();
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + extension;
}

} // namespace

std::string_view headerBlockAround(std::string_view bytes, size_t row, bool atMessageStart) {
  if (row > bytes.size()) row = bytes.size();
  size_t rowLine = lineStartBefore(bytes, row);
  if (rowLine == 0 && !atMessageStart) rowLine = row; /* its line begins further back */
  size_t begin = rowLine;
  while (begin > 0) {
    size_t previous = lineStartBefore(bytes, begin - 1);
    /* The first line of bytes may be cut, unless the message begins there. */
    if (previous == 0 && !atMessageStart) break;
    if (endsBlock(bytes.substr(previous, begin - 1 - previous))) break;
    begin = previous;
  }
  size_t end = rowLine;
  while (end < bytes.size()) {
    size_t nl = bytes.find('\n', end);
    size_t stop = nl == std::string_view::npos ? bytes.size() : nl;
    if (endsBlock(bytes.substr(end, stop - end))) break;
    end = nl == std::string_view::npos ? bytes.size() : nl + 1;
  }
  return bytes.substr(begin, end - begin);
}

std::string headerBlockName(std::string_view block) {
  static const char *const kFields[][2] = {{"content-disposition", "filename"},
                                           {"content-type", "name"}};
  for (const auto &field : kFields) {
    std::string value;
    if (!fieldValue(block, field[0], &value, true)) continue;
    std::string name = decoded(parameter(value, field[1]));
    if (!name.empty()) return shortened(std::move(name));
  }
  return "";
}

std::string headerBlockType(std::string_view block) {
  std::string value;
  if (!fieldValue(block, "content-type", &value)) return "";
  std::string_view type = value;
  type = type.substr(0, type.find(';'));
  while (!type.empty() && isBlank(type.front())) type.remove_prefix(1);
  while (!type.empty() && isBlank(type.back())) type.remove_suffix(1);
  /* A type is a short token; anything else is no type to show. */
  if (type.size() > 255 || type.find_first_of(" \t\"") != std::string_view::npos) return "";
  return std::string(type);
}

std::string headerBlockParameter(std::string_view block, std::string_view field,
                                 const std::string &name) {
  std::string value;
  if (!fieldValue(block, field, &value)) return "";
  Parameter p = parameter(value, name);
  return p.hasPlain ? p.plain : "";
}

std::string headerBlockField(std::string_view block, std::string_view field) {
  std::string value;
  if (!fieldValue(block, field, &value)) return "";
  size_t b = value.find_first_not_of(" \t"), e = value.find_last_not_of(" \t");
  return b == std::string::npos ? "" : value.substr(b, e - b + 1);
}

} // namespace mv
