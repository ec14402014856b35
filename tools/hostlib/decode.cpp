/*
 * decode.cpp -- the header block of a raw part, quoted-printable (RFC 2045
 * section 6.7), uuencode and base64 (the decoder library's own core), each
 * a state machine fed a block at a time.
 */
#include "decode.h"

#include <string.h>

#include "ascii.h"
#include "codec/tables.h"

namespace mv {

namespace {

/* Decoded bytes go to the sink once this many have collected. */
constexpr size_t kWriteBlock = 256 * 1024;
/* Limits that keep memory flat on hostile input; past them the bytes are
 * handled as they stand. */
constexpr size_t kFieldRoom = 1024;  /* a header field, for its name and value */
constexpr size_t kSpaceRoom = 4096;  /* white space that may end a QP line */
constexpr size_t kUuLineRoom = 512;  /* a uuencoded line is 61 bytes or so */

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\t'; }

/* "begin", white space, the octal mode, white space, the file name. */
bool beginLine(std::string_view line, std::string *name) {
  if (line.compare(0, 5, "begin") != 0) return false;
  size_t i = 5;
  size_t spaces = i;
  while (i < line.size() && isSpace(line[i])) ++i;
  if (i == spaces) return false;
  size_t digits = i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '7') ++i;
  if (i - digits < 3 || i - digits > 4) return false;
  spaces = i;
  while (i < line.size() && isSpace(line[i])) ++i;
  if (i == spaces || i == line.size()) return false;
  *name = std::string(line.substr(i));
  return true;
}

bool endLine(std::string_view line) {
  return line.compare(0, 3, "end") == 0 && (line.size() == 3 || isSpace(line[3]));
}

std::string shown(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c >= 0x7F) out += '?';
    else out += static_cast<char>(c);
  }
  return out;
}

} // namespace

Transfer transferNamed(std::string_view value) {
  size_t begin = 0;
  while (begin < value.size() && isSpace(value[begin])) ++begin;
  size_t end = begin;
  while (end < value.size() && !isSpace(value[end]) && value[end] != ';' &&
         value[end] != '(' && value[end] != '\r')
    ++end;
  std::string token;
  for (size_t i = begin; i < end; ++i) token += lower(value[i]);
  if (token == "quoted-printable") return Transfer::QuotedPrintable;
  if (token == "base64") return Transfer::Base64;
  if (token == "x-uuencode" || token == "x-uue" || token == "uuencode" ||
      token == "x-uudecode")
    return Transfer::Uuencode;
  return Transfer::AsIs;
}

/* The runs after the number: " -- encoding is UUENCODED" in uuencode mode,
 * otherwise "; encoding in " and the encoding's name. */
Layout labelLayout(const Label &label) {
  for (const std::string &run : label.runs)
    if (run == "-- encoding is UUENCODED") return Layout::UuBlock;
  return labelTransfer(label) == Transfer::Base64 ? Layout::Decoded : Layout::Part;
}

Transfer labelTransfer(const Label &label) {
  for (size_t i = 0; i + 1 < label.runs.size(); ++i) {
    if (label.runs[i] != "; encoding in ") continue;
    const std::string &name = label.runs[i + 1];
    if (name == "quoted-printable") return Transfer::QuotedPrintable;
    if (name == "base64") return Transfer::Base64;
    return Transfer::AsIs;
  }
  return Transfer::AsIs;
}

Decoder::Decoder(Layout layout, Transfer fallback, ByteSink &out)
    : layout_(layout),
      transfer_(layout == Layout::UuBlock  ? Transfer::Uuencode
                : layout == Layout::Decoded ? Transfer::AsIs
                                            : fallback),
      out_(out),
      inHeader_(layout == Layout::Part) {
  zqDecodeInit(&base64_);
  base64_.phase = ZQ_PHASE_BODY; /* the header block is ours to skip */
  base64_.lineStart = 1;
}

void Decoder::note(const std::string &what) {
  if (problems_++ == 0) problem_ = what;
}

bool Decoder::flushOut() {
  if (!failed_ && !pending_.empty() &&
      !out_.write(reinterpret_cast<const unsigned char *>(pending_.data()),
                  pending_.size()))
    failed_ = true;
  written_ += pending_.size();
  pending_.clear();
  return !failed_;
}

bool Decoder::emit(const unsigned char *data, size_t size) {
  if (size >= kWriteBlock && flushOut()) {
    /* A large run as it stands goes straight to the sink. */
    if (!out_.write(data, size)) failed_ = true;
    written_ += size;
    return !failed_;
  }
  pending_.append(reinterpret_cast<const char *>(data), size);
  return pending_.size() < kWriteBlock || flushOut();
}

bool Decoder::feed(const unsigned char *data, size_t size) {
  if (failed_) return false;
  if (size == 0) return true;
  if (layout_ == Layout::Decoded) return emit(data, size);
  /* A final line break is held back: it may belong to the boundary. */
  size_t keep = 0;
  if (size >= 2 && data[size - 2] == '\r' && data[size - 1] == '\n') keep = 2;
  else if (data[size - 1] == '\n' || data[size - 1] == '\r') keep = 1;
  if (size == 1 && data[0] == '\n' && heldLen_ == 1 && held_[0] == '\r') {
    held_[heldLen_++] = '\n';
    return true;
  }
  if (heldLen_ > 0 && !release(held_, heldLen_)) return false;
  heldLen_ = 0;
  if (!release(data, size - keep)) return false;
  memcpy(held_, data + size - keep, keep);
  heldLen_ = keep;
  return true;
}

bool Decoder::finish(bool dropFinalBreak) {
  if (failed_) return false;
  if (heldLen_ > 0 && !dropFinalBreak && !release(held_, heldLen_)) return false;
  heldLen_ = 0;
  if (inHeader_) {
    headerLine();
    inHeader_ = false;
  }
  bool ok = true;
  switch (transfer_) {
  case Transfer::AsIs: break;
  case Transfer::QuotedPrintable: ok = quotedPrintableEnd(); break;
  case Transfer::Base64: ok = base64End(); break;
  case Transfer::Uuencode: ok = uuEnd(); break;
  }
  return ok && flushOut();
}

bool Decoder::release(const unsigned char *data, size_t size) {
  return inHeader_ ? header(data, size) : body(data, size);
}

/* The header block runs through its first empty line.  Only the
 * Content-Transfer-Encoding field matters here; a field folded over
 * several lines is read as one. */
bool Decoder::header(const unsigned char *data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = data[i];
    if (c == '\n') {
      if (headerLineStart_) {
        headerLine();
        inHeader_ = false;
        if (sawEncoding_) transfer_ = headerTransfer_;
        return body(data + i + 1, size - i - 1);
      }
      headerLineStart_ = true;
      continue;
    }
    if (c == '\r') continue;
    if (headerLineStart_ && !isSpace(c)) {
      headerLine();
      field_.clear();
    }
    headerLineStart_ = false;
    if (field_.size() < kFieldRoom) field_ += static_cast<char>(c);
  }
  return true;
}

void Decoder::headerLine() {
  static const char kName[] = "content-transfer-encoding:";
  if (startsWithIgnoringCase(field_, kName)) {
    sawEncoding_ = true;
    headerTransfer_ = transferNamed(std::string_view(field_).substr(sizeof kName - 1));
  }
  field_.clear();
}

bool Decoder::body(const unsigned char *data, size_t size) {
  bool ok = true;
  switch (transfer_) {
  case Transfer::AsIs: ok = emit(data, size); break;
  case Transfer::QuotedPrintable: ok = quotedPrintable(data, size); break;
  case Transfer::Base64: ok = base64(data, size); break;
  case Transfer::Uuencode: ok = uuencoded(data, size); break;
  }
  bodyOffset_ += size;
  return ok;
}

/* ---- Quoted-printable ------------------------------------------------------ */

bool Decoder::quotedPrintable(const unsigned char *data, size_t size) {
  /* The held bytes with data[at] are no encoded byte and no soft line
   * break: the held ones are kept as they stand, data[at] is read again. */
  auto bad = [&](size_t at) {
    note("bad quoted-printable [" + shown(qpHeld_ + static_cast<char>(data[at])) +
         "] at byte " + std::to_string(bodyOffset_ + at - qpHeld_.size()));
    emit(qpHeld_);
    qpHeld_.clear();
    qp_ = Qp::Text;
  };
  for (size_t i = 0; i < size;) {
    unsigned char c = data[i];
    switch (qp_) {
    case Qp::Text:
      if (isSpace(c)) {
        /* White space at the end of a line was added on the way: it goes. */
        qpHeld_ += static_cast<char>(c);
        if (qpHeld_.size() > kSpaceRoom) {
          emit(qpHeld_);
          qpHeld_.clear();
        }
      } else if (c == '\r') {
        qpHeld_ += '\r';
        qp_ = Qp::Cr;
      } else if (c == '\n') {
        qpHeld_.clear();
        emit('\n');
      } else {
        if (!qpHeld_.empty()) {
          emit(qpHeld_);
          qpHeld_.clear();
        }
        if (c == '=') {
          qpHeld_ = "=";
          qp_ = Qp::Equals;
        } else {
          /* A run of plain bytes in one piece. */
          size_t end = i + 1;
          while (end < size && data[end] != '=' && data[end] != '\r' &&
                 data[end] != '\n' && !isSpace(data[end]))
            ++end;
          emit(data + i, end - i);
          i = end;
          continue;
        }
      }
      break;
    case Qp::Cr:
      if (c == '\n') {
        qpHeld_.clear();
        emit("\r\n");
        qp_ = Qp::Text;
        break;
      }
      /* A CR alone is an ordinary byte. */
      emit(qpHeld_);
      qpHeld_.clear();
      qp_ = Qp::Text;
      continue;
    case Qp::Hex:
      if (mimeHexDigit(c) >= 0) {
        emit(static_cast<unsigned char>(
            mimeHexDigit(static_cast<unsigned char>(qpHeld_[1])) * 16 + mimeHexDigit(c)));
        qpHeld_.clear();
        qp_ = Qp::Text;
        break;
      }
      bad(i);
      continue;
    case Qp::Equals:
      if (mimeHexDigit(c) >= 0) {
        qpHeld_ += static_cast<char>(c);
        qp_ = Qp::Hex;
        break;
      }
      /* Anything else is read as after "=" and white space. */
      [[fallthrough]];
    case Qp::EqualsSpace:
      if (isSpace(c) && qpHeld_.size() < kSpaceRoom) {
        qpHeld_ += static_cast<char>(c);
        qp_ = Qp::EqualsSpace;
      } else if (c == '\r') {
        qpHeld_ += '\r';
        qp_ = Qp::EqualsCr;
      } else if (c == '\n') {
        qpHeld_.clear(); /* a soft line break */
        qp_ = Qp::Text;
      } else {
        bad(i);
        continue;
      }
      break;
    case Qp::EqualsCr:
      if (c == '\n') {
        qpHeld_.clear();
        qp_ = Qp::Text;
        break;
      }
      bad(i);
      continue;
    }
    ++i;
  }
  return !failed_;
}

bool Decoder::quotedPrintableEnd() {
  switch (qp_) {
  case Qp::Text: break; /* white space ending the last line goes */
  case Qp::Cr: emit('\r'); break;
  case Qp::Equals:
  case Qp::EqualsSpace:
  case Qp::EqualsCr: break; /* a soft line break at the very end */
  case Qp::Hex:
    note("bad quoted-printable [" + shown(qpHeld_) + "] at the end");
    emit(qpHeld_);
    break;
  }
  qpHeld_.clear();
  qp_ = Qp::Text;
  return !failed_;
}

/* ---- Base64 ---------------------------------------------------------------- */

bool Decoder::base64(const unsigned char *data, size_t size) {
  constexpr size_t kStep = 64 * 1024;
  for (size_t at = 0; at < size && base64_.phase != ZQ_PHASE_DONE; at += kStep) {
    size_t n = size - at < kStep ? size - at : kStep;
    size_t before = pending_.size();
    pending_.resize(before + zqDecodeBound(n));
    size_t got = zqDecodeBlock(&base64_, data + at, n,
                               reinterpret_cast<unsigned char *>(&pending_[before]));
    pending_.resize(before + got);
    if (pending_.size() >= kWriteBlock && !flushOut()) return false;
  }
  return !failed_;
}

bool Decoder::base64End() {
  unsigned char tail[2];
  size_t n = zqDecodeFinish(&base64_, tail);
  return emit(tail, n);
}

/* ---- Uuencode -------------------------------------------------------------- */

bool Decoder::uuencoded(const unsigned char *data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (uu_ == Uu::AsItStands) return emit(data + i, size - i);
    unsigned char c = data[i];
    if (uuLineTooLong_) {
      /* The rest of an overlong line, as it stands. */
      if (uu_ != Uu::Finished) emit(c);
      if (c == '\n') uuLineTooLong_ = false;
      continue;
    }
    if (c == '\n') {
      uuLine_ += '\n';
      if (!uuLine(true)) return false;
      continue;
    }
    uuLine_ += static_cast<char>(c);
    if (uuLine_.size() > kUuLineRoom) {
      if (uu_ == Uu::Begin) {
        note("no uuencode \"begin\" line");
        emit(uuBlankLines_);
        uu_ = Uu::AsItStands;
      } else if (uu_ == Uu::Data) {
        note("uuencoded line " + std::to_string(uuLineNumber_ + 1) + " is longer than " +
             std::to_string(kUuLineRoom) + " bytes");
        uuLineTooLong_ = true;
      }
      if (uu_ != Uu::Finished)
        emit(uuLine_);
      uuLine_.clear();
    }
  }
  return !failed_;
}

/* One whole line in uuLine_, its line break included when it had one. */
bool Decoder::uuLine(bool ended) {
  std::string_view raw = uuLine_;
  std::string_view line = raw;
  if (ended) line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto asItStands = [&] {
    emit(raw);
  };
  switch (uu_) {
  case Uu::Begin: {
    std::string name;
    if (line.empty()) {
      /* The line break in front of the block, or blank lines. */
      if (uuBlankLines_.size() < kUuLineRoom) uuBlankLines_ += raw;
    } else if (beginLine(line, &name)) {
      beginName_ = name;
      uu_ = Uu::Data;
      uuLineNumber_ = 1;
    } else {
      note("no uuencode \"begin\" line");
      emit(uuBlankLines_);
      asItStands();
      uu_ = Uu::AsItStands;
    }
    break;
  }
  case Uu::Data: {
    ++uuLineNumber_;
    if (endLine(line) || line.empty()) {
      uu_ = Uu::Finished;
      break;
    }
    size_t n = static_cast<size_t>((static_cast<unsigned char>(line[0]) - 0x20) & 0x3F);
    if (n == 0) {
      uu_ = Uu::Finished; /* the empty line before "end" */
      break;
    }
    /* Enough characters for n bytes (the last group may come without its
     * padding), each one of the 64 the encoding uses. */
    size_t needed = (n * 4 + 2) / 3;
    bool good = line.size() - 1 >= needed;
    for (size_t k = 1; good && k <= needed; ++k)
      good = line[k] >= 0x20 && line[k] <= 0x60;
    if (!good) {
      note("uuencoded line " + std::to_string(uuLineNumber_) +
           " is shorter than its length says, or holds other characters");
      asItStands();
      break;
    }
    unsigned char bytes[64];
    size_t got = 0;
    for (size_t k = 1; got < n; k += 4) {
      uint32_t group = 0;
      for (size_t j = 0; j < 4; ++j) {
        unsigned char ch = k + j <= needed ? static_cast<unsigned char>(line[k + j]) : 0x20;
        group = group << 6 | ((ch - 0x20) & 0x3F);
      }
      for (int shift = 16; shift >= 0 && got < n; shift -= 8)
        bytes[got++] = static_cast<unsigned char>(group >> shift);
    }
    emit(bytes, got);
    break;
  }
  case Uu::Finished:
  case Uu::AsItStands:
    break;
  }
  uuLine_.clear();
  return !failed_;
}

bool Decoder::uuEnd() {
  if (!uuLine_.empty()) uuLine(false);
  return !failed_;
}

} // namespace mv
