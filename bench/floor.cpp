/*
 * The floors the reader is measured against (see floor.h).  Written for
 * speed in the plainest way: one pass per chunk over 64-byte blocks that
 * yields three masks (run ends, delimiter candidates, NUL), tokens written
 * straight from the run-end bits, header blocks read line by line.
 */
#include "floor.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FLOOR_AVX2 1
#endif

namespace bench {

namespace {

constexpr int32_t kRead = 3073;
constexpr size_t kCarryMax = 255;
/* Zeroed bytes after the text: the scan loads a block and the needle's
 * length past its start, a run copy 96 bytes. */
constexpr size_t kPad = 320;
constexpr size_t kPortion = 1024;
constexpr char kStop = 0x1A;

enum : unsigned char { kText = 0x00, kBreak = 0x0D, kHotspot = 0x11, kColor = 0x13 };

struct Floor {
  Stream *stream = nullptr;
  unsigned char *out = nullptr;
  unsigned char *o = nullptr; /* the next free byte of this portion */
  uint64_t written = 0;
  char eol = 0;
  size_t eolLen = 0;
  bool header = true; /* the message's header block shows, grey */
  bool shown = true;  /* the current part's body shows */
  bool uuMode = false;
  bool uuInBlock = false;
  std::string needle;      /* the delimiter searched for */
  bool lineNeedle = false; /* it begins with the terminator: a line start */
  /* Boundary mode: the current level's delimiter and the enclosing ones,
   * innermost last; the needle is the prefix they all share. */
  std::string delimiter;
  std::vector<std::string> enclosing;
  std::string head; /* the message's own header block, read ahead whole */
  int32_t rows = 0;
  char chunk[kRead + kPad];
};

/* ---- Tokens -------------------------------------------------------------- */

inline void putWord(unsigned char *&o, uint32_t v) {
  memcpy(o, &v, 4);
  o += 4;
}

/* A text run.  Runs of up to 96 bytes are copied as 96: the bytes past
 * the run lie inside the host's buffer (MIME_FILL_BUFFER_BOUND leaves far
 * more room than one chunk needs) and the next token overwrites them. */
inline void putRun(Floor &f, const char *p, size_t n) {
  unsigned char *o = f.o;
  *o++ = kText;
  putWord(o, (uint32_t)n);
  if (n <= 96)
    memcpy(o, p, 96);
  else
    memcpy(o, p, n);
  f.o = o + n;
}

inline void putLiteral(Floor &f, const char *s) {
  size_t n = strlen(s);
  *f.o++ = kText;
  putWord(f.o, (uint32_t)n);
  memcpy(f.o, s, n);
  f.o += n;
}

inline void putColor(Floor &f, uint32_t colour) {
  *f.o++ = kColor;
  *f.o++ = 0;
  putWord(f.o, colour);
}

/* One line's run, grey while the message's header block shows. */
inline void putLine(Floor &f, const char *p, size_t n) {
  if (f.header) {
    putColor(f, 0x808080);
    putRun(f, p, n);
    putColor(f, 0);
  } else {
    putRun(f, p, n);
  }
}

void putSeparator(Floor &f) {
  putLiteral(f, "============================================================");
  *f.o++ = kBreak;
  f.header = false;
}

/* The 93 bytes that open every document: tab stops, then the page. */
void putPrologue(Floor &f) {
  *f.o++ = 0x0F;
  putWord(f.o, 0);
  putWord(f.o, 12);
  *f.o++ = 2;
  putWord(f.o, 9);
  for (uint32_t stop : {1152, 2304, 3456, 4608, 5760, 6912, 8064, 9216, 10240}) {
    *f.o++ = 0;
    putWord(f.o, stop);
  }
  *f.o++ = 0x10;
  *f.o++ = 2;
  putWord(f.o, 1);
  putWord(f.o, 2);
  for (int i = 0; i < 4; ++i) putWord(f.o, 1440);
  putWord(f.o, 0xFFFFFFFFu);
  putWord(f.o, 0xFFFFFFFFu);
}

void putLabel(Floor &f, const char *type, const char *encoding, const std::string &name) {
  *f.o++ = kBreak;
  *f.o++ = kHotspot;
  *f.o++ = 1;
  putWord(f.o, (uint32_t)f.rows);
  putWord(f.o, 255);
  putWord(f.o, 0);
  putWord(f.o, 0);
  putLiteral(f, "ATTACHMENT ");
  char number[16];
  snprintf(number, sizeof number, "%d ", f.rows + 1);
  putLiteral(f, number);
  if (f.uuMode) {
    putLiteral(f, "-- encoding is UUENCODED");
  } else {
    if (!name.empty()) {
      putLiteral(f, " : ");
      putLiteral(f, name.c_str());
      putLiteral(f, " ( ");
    }
    putLiteral(f, type);
    putLiteral(f, "; encoding in ");
    putLiteral(f, encoding);
    putLiteral(f, " ) ");
  }
  *f.o++ = kHotspot;
  *f.o++ = 0;
  *f.o++ = kBreak;
  ++f.rows;
}

/* ---- The scan ------------------------------------------------------------ */

struct Masks {
  uint64_t ends; /* the terminator's first byte or the stop byte */
  uint64_t cand; /* the needle's first and last bytes in place */
  uint64_t nul;
};

/* The masks of the blocks of 64 bytes at p, one entry each. */
constexpr unsigned kBlocks = 16;

#if FLOOR_AVX2
__attribute__((target("avx2"))) inline uint64_t bits(__m256i lo, __m256i hi) {
  return (uint64_t)(uint32_t)_mm256_movemask_epi8(lo) |
         (uint64_t)(uint32_t)_mm256_movemask_epi8(hi) << 32;
}

__attribute__((target("avx2"))) void scanAvx2(const char *p, unsigned blocks,
                                              const Floor &f, bool ends, Masks *m) {
  const size_t n = f.needle.size();
  const __m256i first = _mm256_set1_epi8(f.needle[0]);
  const __m256i last = _mm256_set1_epi8(f.needle[n - 1]);
  const __m256i eol = _mm256_set1_epi8(f.eol), stop = _mm256_set1_epi8(kStop);
  const __m256i zero = _mm256_setzero_si256();
  for (unsigned k = 0; k < blocks; ++k, p += 64) {
    const __m256i *at = reinterpret_cast<const __m256i *>(p);
    const __m256i *atLast = reinterpret_cast<const __m256i *>(p + n - 1);
    __m256i a = _mm256_loadu_si256(at), b = _mm256_loadu_si256(at + 1);
    __m256i ca = _mm256_and_si256(_mm256_cmpeq_epi8(a, first),
                                  _mm256_cmpeq_epi8(_mm256_loadu_si256(atLast), last));
    __m256i cb = _mm256_and_si256(_mm256_cmpeq_epi8(b, first),
                                  _mm256_cmpeq_epi8(_mm256_loadu_si256(atLast + 1), last));
    __m256i na = _mm256_cmpeq_epi8(a, zero), nb = _mm256_cmpeq_epi8(b, zero);
    m[k].ends = 0;
    if (ends)
      m[k].ends = bits(_mm256_or_si256(_mm256_cmpeq_epi8(a, eol), _mm256_cmpeq_epi8(a, stop)),
                       _mm256_or_si256(_mm256_cmpeq_epi8(b, eol), _mm256_cmpeq_epi8(b, stop)));
    /* Candidates and NULs are rare: one test for both halves of both. */
    __m256i any = _mm256_or_si256(_mm256_or_si256(ca, cb), _mm256_or_si256(na, nb));
    if (_mm256_testz_si256(any, any)) {
      m[k].cand = m[k].nul = 0;
    } else {
      m[k].cand = bits(ca, cb);
      m[k].nul = bits(na, nb);
    }
  }
}
#endif

void scanPortable(const char *p, unsigned blocks, const Floor &f, bool ends, Masks *m) {
  const size_t n = f.needle.size();
  for (unsigned b = 0; b < blocks; ++b, p += 64) {
    m[b] = Masks{0, 0, 0};
    for (unsigned k = 0; k < 64; ++k) {
      uint64_t bit = (uint64_t)1 << k;
      if (p[k] == f.needle[0] && p[k + n - 1] == f.needle[n - 1]) m[b].cand |= bit;
      if (p[k] == 0) m[b].nul |= bit;
      if (ends && (p[k] == f.eol || p[k] == kStop)) m[b].ends |= bit;
    }
  }
}

/* Writes the runs that end at the set bits of ends (positions base + k),
 * from *run on.  The output position, the run's start and the header flag
 * are kept in locals: the text bytes stored through o could otherwise be
 * taken for changes to them. */
__attribute__((always_inline)) inline void putRuns(Floor &f, const char *t, size_t base, uint64_t ends, size_t *run) {
  unsigned char *o = f.o;
  size_t r = *run;
  const char eol = f.eol;
  const size_t eolLen = f.eolLen;
  for (; ends != 0; ends &= ends - 1) {
    size_t at = base + (size_t)__builtin_ctzll(ends);
    if (at < r) continue; /* the byte after a CR of CR LF */
    if (at > r && !f.header) {
      *o++ = kText;
      putWord(o, (uint32_t)(at - r));
      if (at - r <= 96)
        memcpy(o, t + r, 96);
      else
        memcpy(o, t + r, at - r);
      o += at - r;
    } else {
      f.o = o;
      if (at > r)
        putLine(f, t + r, at - r);
      else if (f.header)
        putSeparator(f);
      o = f.o;
    }
    if (t[at] == eol) {
      *o++ = kBreak;
      r = at + eolLen;
    } else {
      r = at + 1;
    }
  }
  f.o = o;
  *run = r;
}

/* Scans t[from, *len) for the needle, writing the shown runs before it;
 * returns the match, or *len when there is none.  A NUL ends the text:
 * *len is moved to it.  Built twice: for AVX2, where the run copies and
 * token stores are 32 bytes wide too, and portable. */
template <bool Avx2>
__attribute__((always_inline)) inline size_t scanToBody(Floor &f, const char *t, size_t from,
                                                        size_t *len, size_t *run) {
  const size_t n = f.needle.size();
  Masks masks[kBlocks];
  for (size_t p = from; p < *len;) {
    size_t left = (*len - p + 63) / 64;
    unsigned blocks = left < kBlocks ? (unsigned)left : kBlocks;
#if FLOOR_AVX2
    if (Avx2)
      scanAvx2(t + p, blocks, f, f.shown, masks);
    else
#endif
      scanPortable(t + p, blocks, f, f.shown, masks);
    for (const Masks *m = masks; m != masks + blocks; ++m, p += 64) {
      uint64_t inside = *len - p >= 64 ? ~(uint64_t)0 : ((uint64_t)1 << (*len - p)) - 1;
      uint64_t nul = m->nul & inside;
      uint64_t before = nul ? ((uint64_t)1 << __builtin_ctzll(nul)) - 1 : inside;
      size_t match = SIZE_MAX;
      for (uint64_t c = m->cand & before; c != 0; c &= c - 1) {
        size_t at = p + (size_t)__builtin_ctzll(c);
        if (at + n <= *len && memcmp(t + at, f.needle.data(), n) == 0) {
          match = at;
          before &= ((uint64_t)1 << (at - p)) - 1;
          break;
        }
      }
      if (f.shown) putRuns(f, t, p, m->ends & before, run);
      if (match != SIZE_MAX) return match;
      if (nul) {
        *len = p + (size_t)__builtin_ctzll(nul);
        return *len;
      }
    }
  }
  return *len;
}

#if FLOOR_AVX2
__attribute__((target("avx2"))) size_t scanToAvx2(Floor &f, const char *t, size_t from,
                                                  size_t *len, size_t *run) {
  return scanToBody<true>(f, t, from, len, run);
}
#endif

size_t scanTo(Floor &f, const char *t, size_t from, size_t *len, size_t *run) {
#if FLOOR_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return scanToAvx2(f, t, from, len, run);
#endif
  return scanToBody<false>(f, t, from, len, run);
}

/* ---- Header blocks and uuencode lines -------------------------------------- */

bool startsNoCase(const char *p, const char *end, const char *name) {
  size_t n = strlen(name);
  return (size_t)(end - p) >= n && strncasecmp(p, name, n) == 0;
}

bool starts(const char *p, const char *end, const char *s) {
  size_t n = strlen(s);
  return (size_t)(end - p) >= n && memcmp(p, s, n) == 0;
}

const char *skipBlanks(const char *p, const char *end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

/* The start of the line after the one at p, or end. */
const char *nextLine(const Floor &f, const char *p, const char *end) {
  const char *e = static_cast<const char *>(memchr(p, f.eol, (size_t)(end - p)));
  return e ? (e + f.eolLen < end ? e + f.eolLen : end) : end;
}

struct Block {
  const char *end; /* after the empty line */
  bool complete = false; /* the empty line lies in the chunk */
  int contentTypes = 0;
  bool mimeVersion = false;
  bool shown = false;
  const char *type = nullptr; /* a listed type's label, else typeText */
  std::string typeText;       /* the type as written */
  const char *encoding = "Unknown";
  std::string boundary, name;
};

/* Reads the header block at p (its first line is always a header line)
 * with the reader's rules for what is shown. */
Block readHeaders(const Floor &f, const char *p, const char *end) {
  Block b;
  bool typed = false;
  for (;;) {
    if (startsNoCase(p, end, "Mime-Version:")) {
      b.mimeVersion = true;
    } else if (startsNoCase(p, end, "Content-Type:")) {
      ++b.contentTypes;
      const char *v = skipBlanks(p + 13, end);
      struct { const char *value, *label; bool shown; } types[] = {
          {"text/plain", "plain/text", true}, {"text/plane", "plain/text", true},
          {"mime/tiff", "mime/tiff", false}, {"text/html", "text/html", false},
          {"application/octet-stream", "application/octet-stream", false},
          {"application/mac-binhex40", "application/mac-binhex40 )", false}};
      /* Any other type but a multipart (whose preamble shows) is listed,
       * labelled with its own text. */
      typed = !starts(v, end, "multipart/");
      b.typeText.assign(v, strcspn(v, "; \t\r\n") < (size_t)(end - v) ? strcspn(v, "; \t\r\n")
                                                                      : (size_t)(end - v));
      b.type = nullptr;
      b.shown = false;
      for (const auto &t : types)
        if (starts(v, end, t.value)) {
          b.type = t.label;
          b.shown = t.shown;
        }
      if (starts(v, end, "multipart/mixed") || starts(v, end, "multipart/altern")) {
        const char *q = static_cast<const char *>(memmem(v, (size_t)(end - v), "boundary=\"", 10));
        if (q != nullptr) {
          const char *close = static_cast<const char *>(memchr(q + 10, '"', (size_t)(end - q - 10)));
          if (close != nullptr) b.boundary.assign(q + 10, close);
        }
      }
      const char *name = static_cast<const char *>(memmem(p, (size_t)(end - p), "name=\"", 6));
      const char *lineEnd = nextLine(f, p, end);
      if (name != nullptr && name < lineEnd) {
        const char *close = static_cast<const char *>(memchr(name + 6, '"', (size_t)(lineEnd - name - 6)));
        if (close != nullptr) b.name.assign(name + 6, close);
      }
    } else if (startsNoCase(p, end, "Content-Transfer-Encoding:")) {
      const char *v = skipBlanks(p + 26, end);
      if (starts(v, end, "base64")) {
        b.encoding = "base64";
        b.shown = false;
      } else if (starts(v, end, "7bit")) {
        b.encoding = "7bit";
      } else if (starts(v, end, "8bit")) {
        b.encoding = "8bit";
      } else if (starts(v, end, "quot")) {
        b.encoding = "quoted-printable";
      }
    } else if (startsNoCase(p, end, "Content-Disposition:")) {
      b.shown = false;
    }
    p = nextLine(f, p, end);
    if (p >= end || *p == f.eol) break;
  }
  b.complete = p < end;
  b.end = p < end ? (p + f.eolLen < end ? p + f.eolLen : end) : end;
  if (!typed) b.shown = true;
  return b;
}

void setNeedle(Floor &f, const char *text, bool lineStart) {
  f.lineNeedle = lineStart;
  f.needle = lineStart ? std::string(&f.eol, f.eolLen) + text : std::string(text);
}

/* The needle of boundary mode: the current delimiter, cut to the prefix
 * it shares with every enclosing one, so that one search finds them all. */
void setLevels(Floor &f) {
  size_t shared = f.delimiter.size();
  for (const std::string &outer : f.enclosing) {
    size_t i = 0;
    while (i < shared && i < outer.size() && outer[i] == f.delimiter[i]) ++i;
    shared = i;
  }
  setNeedle(f, f.delimiter.substr(0, shared).c_str(), false);
}

/* A new level's delimiter; the current one, if any, encloses it. */
void declareLevel(Floor &f, const std::string &boundary) {
  if (!f.delimiter.empty()) f.enclosing.push_back(f.delimiter);
  f.delimiter = "--" + boundary;
  setLevels(f);
}

/* The level whose delimiter the line at p begins, after finding the
 * needle there: the current one (enclosing.size()), an enclosing one whose
 * delimiter line it is (optionally "--", then blanks to the line end), or
 * -1 for none. */
long matchedLevel(const Floor &f, const char *p, const char *end) {
  auto has = [&](const std::string &d) {
    return (size_t)(end - p) >= d.size() && memcmp(p, d.data(), d.size()) == 0;
  };
  if (has(f.delimiter)) return (long)f.enclosing.size();
  for (size_t k = f.enclosing.size(); k-- > 0;) {
    if (!has(f.enclosing[k])) continue;
    const char *q = p + f.enclosing[k].size();
    if (starts(q, end, "--")) q += 2;
    q = skipBlanks(q, end);
    if (q >= end || *q == '\r' || *q == '\n') return (long)k;
  }
  return -1;
}

/* A "begin" line: three digits of mode, then a name. */
bool isBeginLine(const Floor &f, const char *p, const char *end) {
  p = skipBlanks(p + 5, end);
  for (int i = 0; i < 3; ++i, ++p)
    if (p >= end || *p < '0' || *p > '9') return false;
  p = skipBlanks(p, end);
  return p < end && *p != f.eol;
}

/* A header block that runs on into the next read is read there whole:
 * the chunk is cut in front of its delimiter line. */
constexpr size_t kNoCut = SIZE_MAX;

/* The line at line matched the needle; returns where scanning goes on, or
 * kNoCut with *cut set when the chunk ends at the line. */
size_t atMatch(Floor &f, const char *t, size_t line, size_t len, size_t *run,
               size_t *cut) {
  const char *end = t + len;
  if (!f.uuMode) {
    if (!f.delimiter.empty()) {
      /* A boundary delimiter counts only at a line start. */
      long level = line == 0 || t[line - 1] == f.eol || t[line - 1] == '\n'
                       ? matchedLevel(f, t + line, end)
                       : -1;
      if (level < 0) return line + 1;
      /* An enclosing level's delimiter closes every level inside it. */
      if ((size_t)level < f.enclosing.size()) {
        f.delimiter = f.enclosing[(size_t)level];
        f.enclosing.resize((size_t)level);
        setLevels(f);
      }
      /* An inner level's closing delimiter: the enclosing level is current
       * again, and the text up to its next delimiter is neither shown nor
       * listed. */
      const char *after = t + line + f.delimiter.size();
      if (!f.enclosing.empty() && starts(after, end, "--")) {
        f.delimiter = f.enclosing.back();
        f.enclosing.pop_back();
        setLevels(f);
        f.shown = false;
        *run = (size_t)(nextLine(f, after, end) - t);
        return *run;
      }
    }
    Block b = readHeaders(f, t + line, end);
    if (!b.complete && line > 0 && len - line < 1024) {
      *cut = line;
      return kNoCut;
    }
    f.shown = b.shown;
    if (!b.boundary.empty()) declareLevel(f, b.boundary);
    if (!f.shown)
      putLabel(f, b.type              ? b.type
                  : b.typeText.empty() ? "plain/text"
                                       : b.typeText.c_str(),
               b.encoding, b.name);
    *run = (size_t)(b.end - t);
    return *run;
  }
  if (!f.uuInBlock) {
    if (!isBeginLine(f, t + line, end)) return line + 1;
    putLabel(f, "", "", "");
    f.shown = false;
    f.uuInBlock = true;
    setNeedle(f, "end", true);
  } else {
    f.shown = true;
    f.uuInBlock = false;
    setNeedle(f, "begin ", true);
  }
  *run = (size_t)(nextLine(f, t + line, end) - t);
  return *run;
}

/* Converts the chunk t[0, len); returns where it was cut, len or less. */
size_t convertChunk(Floor &f, const char *t, size_t len) {
  size_t run = 0, at = 0, cut = len;
  /* A line-start delimiter on the chunk's first line, which the
   * terminator in front of it (in the previous chunk) does not show. */
  if (f.lineNeedle && starts(t, t + len, f.needle.c_str() + f.eolLen))
    at = atMatch(f, t, 0, len, &run, &cut);
  while (at < len) {
    size_t match = scanTo(f, t, at, &len, &run);
    if (match >= len) break;
    /* The text before the match, without a break for a terminator that
     * begins the delimiter. */
    if (f.shown && run < match) putLine(f, t + run, match - run);
    if (run < match) run = match;
    at = atMatch(f, t, f.lineNeedle ? match + f.eolLen : match, len, &run, &cut);
    if (at == kNoCut) return cut;
  }
  if (f.shown && run < len) putLine(f, t + run, len - run);
  return cut;
}

/* The message's own header block: the mode for the whole document. */
void chooseMode(Floor &f, const char *t, size_t len) {
  const char *cr = static_cast<const char *>(memchr(t, '\r', len));
  f.eol = cr ? '\r' : '\n';
  f.eolLen = cr && cr + 1 < t + len && cr[1] == '\n' ? 2 : 1;
  Block b = readHeaders(f, t, t + len);
  f.shown = b.shown;
  f.uuMode = b.contentTypes == 1 && !b.mimeVersion;
  if (f.uuMode)
    setNeedle(f, "begin ", true);
  else if (!b.boundary.empty())
    declareLevel(f, b.boundary);
  else
    setNeedle(f, "--", true);
}

/* The message's own header block decides the mode for the whole document,
 * and it may be longer than a read: reads go on until its empty line, the
 * end of the stream or 1 MiB, and are then converted as if read anew. */
void readTopHeader(Floor &f) {
  constexpr size_t kHeadMax = 1 << 20;
  f.head.clear();
  char buffer[kRead];
  int32_t got;
  while (f.head.size() < kHeadMax &&
         (got = f.stream->host.read(&f.stream->host, buffer, kRead)) > 0) {
    size_t from = f.head.size() > 3 ? f.head.size() - 3 : 0;
    f.head.append(buffer, (size_t)got);
    if (f.head.find("\n\n", from) != std::string::npos ||
        f.head.find("\n\r\n", from) != std::string::npos)
      break;
  }
}

} // namespace

uint32_t floorCopy(Stream &stream) {
  char chunk[kRead + 7];
  uint32_t sum = 0;
  int32_t got;
  while ((got = stream.host.read(&stream.host, chunk, kRead)) > 0)
    sum += (unsigned char)chunk[got - 1];
  return sum;
}

uint64_t floorConvert(Stream &stream, unsigned char *out) {
  static Floor f; /* the chunk is too large for some stacks */
  f = Floor{};
  f.stream = &stream;
  f.out = f.o = out;
  readTopHeader(f);
  if (!f.head.empty()) {
    putPrologue(f);
    chooseMode(f, f.head.data(), f.head.size());
  }
  size_t carry = 0, headAt = 0;
  for (;;) {
    int32_t want = kRead - (int32_t)carry;
    int32_t got = 0;
    /* The header block read ahead first, then the stream. */
    if (headAt < f.head.size()) {
      got = (int32_t)std::min((size_t)want, f.head.size() - headAt);
      memcpy(f.chunk + carry, f.head.data() + headAt, (size_t)got);
      headAt += (size_t)got;
    }
    if (got < want) {
      int32_t more = stream.host.read(&stream.host, f.chunk + carry + got, want - got);
      if (more > 0) got += more;
    }
    size_t total = carry + (size_t)got;
    if (total == 0) break;
    memset(f.chunk + total, 0, kPad);
    /* Cut after the last line end; carry the rest to the next read. */
    size_t cut = total;
    if (got == want) {
      const char *e = static_cast<const char *>(
          memrchr(f.chunk, f.eol, total - f.eolLen + 1));
      if (e != nullptr && total - (size_t)(e - f.chunk) - f.eolLen <= kCarryMax)
        cut = (size_t)(e - f.chunk) + f.eolLen;
    }
    cut = convertChunk(f, f.chunk, cut);
    carry = total - cut;
    memmove(f.chunk, f.chunk + cut, carry);
    if ((size_t)(f.o - f.out) >= kPortion) {
      f.written += (uint64_t)(f.o - f.out);
      f.o = f.out; /* the host takes the portion and hands the buffer back */
    }
  }
  f.written += (uint64_t)(f.o - f.out);
  return f.written;
}

uint64_t floorStripTags(const char *html, size_t n, char *out) {
  const char *p = html, *end = html + n;
  char *o = out;
  while (p < end) {
    const char *lt = static_cast<const char *>(memchr(p, '<', (size_t)(end - p)));
    if (lt == nullptr) lt = end;
    memcpy(o, p, (size_t)(lt - p));
    o += lt - p;
    if (lt == end) break;
    const char *gt = static_cast<const char *>(memchr(lt, '>', (size_t)(end - lt)));
    p = gt != nullptr ? gt + 1 : end;
  }
  return (uint64_t)(o - out);
}

} // namespace bench
