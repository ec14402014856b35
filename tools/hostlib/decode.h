/*
 * decode.h -- turning the file the reader delivers into the attachment
 * itself.  A base64 part comes decoded; any other part comes as it stands
 * in the message, from its Content-Type line: the header block is dropped
 * and the body decoded by its transfer encoding; a uuencoded block comes
 * from the line break before its "begin" line and is uudecoded.  Input is
 * taken a block at a time and memory stays the same whatever its size.
 */
#ifndef MIMEVIEW_DECODE_H
#define MIMEVIEW_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

#include "tokens.h"
#include "zqdecode.h"

namespace mv {

enum class Transfer { AsIs, QuotedPrintable, Base64, Uuencode };

/* What the delivered file holds. */
enum class Layout {
  Decoded, /* the attachment itself: the reader decoded it, or it is kept
            * as delivered */
  Part,    /* a MIME part from its Content-Type line */
  UuBlock  /* a uuencoded block from the line break before "begin" */
};

/* The transfer encoding a Content-Transfer-Encoding value names, case
 * ignored; AsIs for 7bit, 8bit, binary and anything unknown. */
Transfer transferNamed(std::string_view value);

/* How a label's attachment arrives: the layout, and the encoding the label
 * shows (what to decode by when the part's own header lines do not say,
 * as when its encoding line stood before its Content-Type line). */
Layout labelLayout(const Label &label);
Transfer labelTransfer(const Label &label);

class ByteSink {
public:
  virtual ~ByteSink() = default;
  /* False when the bytes could not be written. */
  virtual bool write(const unsigned char *data, size_t size) = 0;
};

/* One attachment's decoding.  Bad input (a "=" not followed by two hex
 * digits or a line end, a uuencoded line shorter than its length says) is
 * written as it stands and noted in problem(); decoding goes on. */
class Decoder {
public:
  Decoder(Layout layout, Transfer fallback, ByteSink &out);

  /* False once the sink failed. */
  bool feed(const unsigned char *data, size_t size);
  /* The end of the delivered bytes.  dropFinalBreak: they end where a
   * boundary line begins, so a final line break is the boundary's. */
  bool finish(bool dropFinalBreak);

  /* The file name of the uuencoded block's "begin" line, as written. */
  const std::string &beginName() const { return beginName_; }
  /* The first problem met, "" when none, and how many there were. */
  const std::string &problem() const { return problem_; }
  uint64_t problems() const { return problems_; }
  /* Bytes written to the sink. */
  uint64_t written() const { return written_; }

private:
  bool release(const unsigned char *data, size_t size);
  bool header(const unsigned char *data, size_t size);
  void headerLine();
  bool body(const unsigned char *data, size_t size);
  bool quotedPrintable(const unsigned char *data, size_t size);
  bool quotedPrintableEnd();
  bool uuencoded(const unsigned char *data, size_t size);
  bool uuLine(bool ended);
  bool uuEnd();
  bool base64(const unsigned char *data, size_t size);
  bool base64End();
  bool emit(const unsigned char *data, size_t size);
  bool emit(unsigned char c) { return emit(&c, 1); }
  bool emit(std::string_view bytes) {
    return emit(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
  }
  bool flushOut();
  void note(const std::string &what);

  Layout layout_;
  Transfer transfer_;
  ByteSink &out_;
  bool failed_ = false;
  uint64_t written_ = 0;
  uint64_t bodyOffset_ = 0; /* bytes of the body taken so far */
  std::string problem_;
  uint64_t problems_ = 0;
  std::string beginName_;

  /* A line break held back until it is known not to be the last bytes. */
  unsigned char held_[2];
  size_t heldLen_ = 0;

  /* The header block. */
  bool inHeader_;
  bool headerLineStart_ = true;
  std::string field_; /* the header field being read, unfolded, cut short */
  bool sawEncoding_ = false;
  Transfer headerTransfer_ = Transfer::AsIs;

  /* Quoted-printable: the state after the bytes so far, and the bytes not
   * yet decided ("=", "=X", white space that may end its line, a CR). */
  enum class Qp { Text, Equals, Hex, EqualsSpace, EqualsCr, Cr };
  Qp qp_ = Qp::Text;
  std::string qpHeld_;

  /* Uuencode: the line being read, and where the block stands. */
  enum class Uu { Begin, Data, Finished, AsItStands };
  Uu uu_ = Uu::Begin;
  std::string uuLine_;
  bool uuLineTooLong_ = false;
  uint64_t uuLineNumber_ = 0; /* the line read, the begin line being 1 */
  std::string uuBlankLines_; /* before the begin line, kept for AsItStands */

  ZqDecoder base64_;

  /* Decoded bytes collect here and go to the sink in large writes. */
  std::string pending_;
};

} // namespace mv

#endif /* MIMEVIEW_DECODE_H */
