/*
 * flowed.h -- format=flowed text (RFC 3676) joined into paragraphs before
 * it is wrapped: a line that ends in a space goes on in the next line of
 * the same quote depth.  The sender's line length then no longer decides
 * where the terminal's lines break.
 */
#ifndef MIMEVIEW_FLOWED_H
#define MIMEVIEW_FLOWED_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "render.h"

namespace mv {

/* What the message's text part says of its lines. */
struct FlowedFormat {
  bool flowed = false; /* format=flowed */
  bool delsp = false;  /* delsp=yes: the space that ends a flowed line is no part of the text */
};

/* The format of the message's first text/plain part: the first
 * Content-Type field of type text/plain in the message's first 64 KB. */
FlowedFormat flowedFormatOf(Session &session);
/* The same for the message's bytes themselves. */
FlowedFormat flowedFormatIn(std::string_view bytes);

/* Hands every token to next, the body's flowed lines joined: a line that
 * ends in a space (but the signature line "-- ") and the line after it,
 * when both have the same quote depth (the count of leading ">"), become
 * one line; the second loses its quote marks and the space stuffed after
 * them, and with delsp the first loses its last space.  Header lines
 * (grey) and labels are never joined. */
class FlowedJoiner : public Renderer {
public:
  FlowedJoiner(std::unique_ptr<Renderer> next, FlowedFormat format)
      : next_(std::move(next)), format_(format) {}
  void fillCall(const FillCall &call) override { next_->fillCall(call); }
  void token(const Token &token) override;
  void finish(const StreamEnd &end) override;

private:
  struct Held {
    Token token;
    std::string text;
  };
  void endLine(const Token &lineBreak);
  void flush();

  std::unique_ptr<Renderer> next_;
  FlowedFormat format_;
  uint32_t color_ = 0;
  bool inLabel_ = false;
  bool greyLine_ = false;       /* the line held shows grey text: a header line */
  std::vector<Held> line_;      /* the line being read, up to its break */
  std::vector<Held> paragraph_; /* the lines joined so far, without their break */
  Token paragraphBreak_{};
  bool open_ = false;           /* paragraph_ holds a line that may go on */
  size_t depth_ = 0;            /* its quote depth */
  size_t held_ = 0;             /* the bytes of line_'s text */
  bool passing_ = false;        /* the line is too long to hold: passed on as it comes */
};

} // namespace mv

#endif /* MIMEVIEW_FLOWED_H */
