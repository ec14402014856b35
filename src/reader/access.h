/*
 * access.h -- how every entry point reaches its context: the guard locks the
 * block a live handle names for the length of the call and unlocks it on
 * every way out.  A stale, freed or made-up handle gives no context, so each
 * entry point opens with one check of context() and its own arguments.
 */
#ifndef MIME_ACCESS_H
#define MIME_ACCESS_H

#include "../platform/platform.h"
#include "context.h"

class MimeAccess {
public:
  explicit MimeAccess(MimeHandle handle)
      : handle_(handle),
        ctx_(static_cast<MimeContext *>(mimePlatformLockHandle(handle))) {}
  ~MimeAccess() {
    if (ctx_ != nullptr) mimePlatformUnlockHandle(handle_);
  }
  MimeAccess(const MimeAccess &) = delete;
  MimeAccess &operator=(const MimeAccess &) = delete;

  /* The context, or null when the handle names none. */
  MimeContext *context() const { return ctx_; }

private:
  MimeHandle handle_;
  MimeContext *ctx_;
};

#endif
