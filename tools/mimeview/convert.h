/*
 * convert.h -- one conversion of the message: each fill call's bytes parsed
 * into tokens as they come, the labels collected, and the tokens handed to
 * a renderer (or the bytes themselves to an output, for the raw format).
 */
#ifndef MIMEVIEW_CONVERT_H
#define MIMEVIEW_CONVERT_H

#include <vector>

#include "host.h"
#include "render.h"
#include "tokens.h"

namespace mv {

class Pass : public FillHandler, private TokenHandler {
public:
  /* renderer, raw and also may each be null. */
  Pass(Renderer *renderer, Output *raw, TokenHandler *also = nullptr)
      : renderer_(renderer), raw_(raw), also_(also) {}

  void fillCall(const FillCall &call, const unsigned char *bytes) override;
  /* After the last call. */
  void finish();

  const StreamEnd &end() const { return end_; }
  const std::vector<Label> &labels() const { return labels_.labels(); }

private:
  void token(const Token &token) override;

  Renderer *renderer_;
  Output *raw_;
  TokenHandler *also_;
  TokenReader reader_;
  LabelCollector labels_;
  StreamEnd end_;
};

} // namespace mv

#endif /* MIMEVIEW_CONVERT_H */
