/*
 * generate.h -- deterministic benchmark messages.  Every message is built
 * from a fixed seed, so two runs (and two machines) see the same bytes.
 */
#ifndef MIME_BENCH_GENERATE_H
#define MIME_BENCH_GENERATE_H

#include <stddef.h>

#include <string>
#include <vector>

namespace bench {

enum class Kind {
  TextLf,      /* text/plain, LF line ends, lines of 20 to 78 bytes */
  TextCrlf,    /* the same with CR LF */
  Octet,       /* multipart/mixed: short text, dozens of octet-stream parts */
  Typed,       /* the same with image/jpeg and application/pdf parts, listed too */
  Huge,        /* one text part and one huge octet-stream part, LF */
  Uuencoded,   /* one Content-Type line, no Mime-Version, begin/end blocks */
  QpText,      /* text/plain, quoted-printable: soft breaks and =XX escapes, LF */
  Delivered    /* as delivered to a mailbox: an 8 KB header block of relay and
                * signature lines, then multipart/mixed holding multipart/
                * alternative (quoted-printable text and HTML) and base64
                * PDF and PNG attachments, again and again; LF */
};

struct Message {
  Kind kind;
  const char *name;  /* short name used in the table */
  bool shown;        /* its bodies are shown (emitted), not only searched */
  std::string bytes;
  /* Huge only: where the attachment's Content-Type line starts, and its
   * base64 body alone (LF line ends) for the command-line decoder. */
  size_t partStart = 0;
  std::string base64Body;
};

/* Builds one message of about size bytes (it ends after a whole line). */
Message generate(Kind kind, size_t size);

/* An octet-parts message with count attachments (the kind has 48). */
Message generateAttachments(size_t size, int count);

/* A message cut into a head, a part that may repeat any number of times
 * and a tail, for messages larger than memory should hold: text-lf repeats
 * its body lines, octet-parts its attachments. */
struct Looped {
  std::string head, loop, tail;
};
Looped generateLooped(Kind kind, size_t period);

/* All kinds, in table order. */
std::vector<Kind> allKinds();

const char *kindName(Kind kind);

} // namespace bench

#endif
