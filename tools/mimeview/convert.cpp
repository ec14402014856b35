/*
 * convert.cpp -- fill calls to tokens.
 */
#include "convert.h"

namespace mv {

// The renderer learns of the call before the reader is fed its bytes, so tokens handed back
// through token() come after it.
void Pass::fillCall(const FillCall &call, const unsigned char *bytes) {
  size_t size = static_cast<size_t>(call.outLen);
  if (raw_ != nullptr) raw_->write(reinterpret_cast<const char *>(bytes), size);
  if (renderer_ != nullptr) renderer_->fillCall(call);
  reader_.feed(bytes, size, *this);
}

void Pass::finish() {
  reader_.finish();
  // Taken only after reader_.finish(), so the renderer and end() get the same closing state.
  end_ = StreamEnd{reader_.complete(), reader_.errorOffset(), reader_.error()};
  if (renderer_ != nullptr) renderer_->finish(end_);
}

void Pass::token(const Token &token) {
  labels_.token(token);
  if (also_ != nullptr) also_->token(token);
  if (renderer_ != nullptr) renderer_->token(token);
}

} // namespace mv
