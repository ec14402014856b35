/* Text in a named charset made UTF-8, by one set of rules. */
#include "convert.h"

#include <string.h>

#include "aliases.h"
#include "utf8.h"

namespace {

/* UTF-7's base64 characters: a shift sequence goes on while they come. */
int mimeIsUtf7Base64(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/';
}

/* Where the bad UTF-7 at p (a shift sequence, or a byte in one) ends:
 * past its base64 characters and the "-" that closes it. */
const unsigned char *mimeUtf7BadEnd(const unsigned char *p, const unsigned char *end) {
  if (p < end && *p == '+') ++p;
  while (p < end && mimeIsUtf7Base64(*p)) ++p;
  if (p < end && *p == '-') ++p;
  return p;
}

/* Where the invalid sequence at p ends by the rule. */
const unsigned char *mimeBadSequenceEnd(int rule, const unsigned char *p,
                                        const unsigned char *end) {
  if (rule == MIME_BAD_SHIFT) {
    const unsigned char *q = mimeUtf7BadEnd(p, end);
    return q > p ? q : p + 1;
  }
  /* In ISO-2022 a 7-bit byte is refused only inside a two-byte set: it and
   * the byte after it are one character the set lacks. */
  int pair = rule == MIME_BAD_PAIR && end - p >= 2 && p[0] > 0x20 && p[0] < 0x7F &&
             p[1] > 0x20 && p[1] < 0x7F;
  return p + (pair ? 2 : 1);
}

} // namespace

int mimeBadSequenceRule(const char *name) {
  if (strcmp(name, "UTF-7") == 0) return MIME_BAD_SHIFT;
  return strncmp(name, "ISO-2022-", 9) == 0 ? MIME_BAD_PAIR : MIME_BAD_BYTE;
}

unsigned char *mimeConvertRuns(const MimeConverters *c, void *converter, int rule,
                               const unsigned char *in, size_t n, unsigned char *o,
                               size_t room, unsigned char *carry, int32_t *carryLen) {
  const unsigned char *p = in, *end = in + n;
  size_t left = n;
  while (left > 0) {
    int r = c->run(converter, &p, &left, &o, &room);
    if (r == MIME_CONVERT_DONE || r == MIME_CONVERT_FULL) break;
    if (r == MIME_CONVERT_CUT && left <= MIME_CONVERT_CARRY && carry != nullptr) {
      memcpy(carry, p, left);
      *carryLen = (int32_t)left;
      break;
    }
    /* Invalid, or a cut sequence too long to carry: one U+FFFD, and the
     * text goes on after the sequence.  A bad UTF-7 shift leaves the
     * converter inside it: it starts afresh, what it held written first. */
    if (rule == MIME_BAD_SHIFT) c->flush(converter, &o, &room);
    if (room < sizeof kMimeReplacement) break;
    memcpy(o, kMimeReplacement, sizeof kMimeReplacement);
    o += sizeof kMimeReplacement;
    room -= sizeof kMimeReplacement;
    const unsigned char *next = mimeBadSequenceEnd(rule, p, end);
    left -= (size_t)(next - p);
    p = next;
  }
  return o;
}

size_t mimeConvertText(const MimeConverters *c, const char *charset, const unsigned char *in,
                       size_t n, unsigned char *out) {
  return mimeConvertTextCarrying(c, charset, in, n, out, nullptr, nullptr);
}

size_t mimeConvertTextCarrying(const MimeConverters *c, const char *charset,
                               const unsigned char *in, size_t n, unsigned char *out,
                               unsigned char *tail, int32_t *tailLen) {
  char scratch[MIME_CHARSET_NAME_MAX + 1];
  MimeCharsetName name = mimeCharsetLookup(charset, scratch, sizeof scratch);
  if (name.name != nullptr && strcmp(name.name, "UTF-8") == 0)
    return mimeUtf8Checked(in, n, out, tail, tailLen);
  void *converter = name.name != nullptr ? c->open(c->self, name.name, name.codePage) : nullptr;
  unsigned char carry[MIME_CONVERT_CARRY];
  int32_t carryLen = 0;
  if (converter == nullptr) {
    /* Valid UTF-8 up to a sequence the end cuts, which is windows-1252. */
    size_t m = mimeUtf8OrWindows1252(in, n, out, carry, &carryLen);
    return m + mimeWindows1252ToUtf8(carry, (size_t)carryLen, out + m);
  }
  size_t room = MIME_CONVERTED_ROOM(n);
  unsigned char *o = mimeConvertRuns(c, converter, mimeBadSequenceRule(name.name), in, n,
                                     out, room, carry, &carryLen);
  room -= (size_t)(o - out);
  if (carryLen > 0 && tail != nullptr) { /* the text goes on: the sequence waits */
    memcpy(tail, carry, (size_t)carryLen);
    *tailLen = carryLen;
    carryLen = 0;
  }
  c->flush(converter, &o, &room);
  if (carryLen > 0) { /* a sequence left unfinished */
    memcpy(o, kMimeReplacement, sizeof kMimeReplacement);
    o += sizeof kMimeReplacement;
  }
  c->release(c->self, converter);
  return (size_t)(o - out);
}
