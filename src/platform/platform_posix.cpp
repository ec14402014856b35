/*
 * POSIX platform layer: our own movable-memory handles, dlsym/dlclose for
 * the decoder library, window records for the open-attachment message and
 * mkstemp for temporary files.
 */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

#include "cursor.h"
#include "platform.h"

/* ---- Handles -------------------------------------------------------------
 * A handle is (generation << 16) | (slot + 1).  A freed slot's generation
 * moves on, so a stale handle never names the block that reuses its slot. */
namespace {

struct HandleSlot {
  void *block;
  uintptr_t generation;
};

constexpr uintptr_t kSlotBits = 16;
constexpr uintptr_t kSlotMask = (uintptr_t(1) << kSlotBits) - 1;
constexpr size_t kMaxSlots = kSlotMask; /* slot + 1 must fit the low bits */

std::mutex handleLock;
HandleSlot *slots;
size_t slotCount;

HandleSlot *slotOf(MimeHandle handle) {
  uintptr_t index = (handle & kSlotMask);
  if (index == 0 || index > slotCount) return nullptr;
  HandleSlot *slot = &slots[index - 1];
  if (slot->block == nullptr) return nullptr;
  if ((slot->generation & (UINTPTR_MAX >> kSlotBits)) != (handle >> kSlotBits))
    return nullptr;
  return slot;
}

MimeHandle handleOf(size_t index) {
  return ((slots[index].generation & (UINTPTR_MAX >> kSlotBits)) << kSlotBits) |
         (index + 1);
}

} // namespace

MimeHandle mimePlatformAllocHandle(size_t size) {
  if (mimePlatformHookFails(&mimePlatformHooks.handleFailAfter)) return 0;
  void *block = calloc(1, size);
  if (block == nullptr) return 0;
  std::lock_guard<std::mutex> guard(handleLock);
  size_t index = 0;
  while (index < slotCount && slots[index].block != nullptr) ++index;
  if (index == slotCount) {
    if (slotCount == kMaxSlots) {
      free(block);
      return 0;
    }
    size_t grown = slotCount ? slotCount * 2 : 16;
    if (grown > kMaxSlots) grown = kMaxSlots;
    void *more = realloc(slots, grown * sizeof *slots);
    if (more == nullptr) {
      free(block);
      return 0;
    }
    slots = static_cast<HandleSlot *>(more);
    memset(slots + slotCount, 0, (grown - slotCount) * sizeof *slots);
    slotCount = grown;
  }
  slots[index].block = block;
  ++slots[index].generation;
  ++mimePlatformHooks.liveHandles;
  return handleOf(index);
}

void *mimePlatformLockHandle(MimeHandle handle) {
  std::lock_guard<std::mutex> guard(handleLock);
  HandleSlot *slot = slotOf(handle);
  return slot ? slot->block : nullptr;
}

void mimePlatformUnlockHandle(MimeHandle) {}

void mimePlatformFreeHandle(MimeHandle handle) {
  std::lock_guard<std::mutex> guard(handleLock);
  HandleSlot *slot = slotOf(handle);
  if (slot == nullptr) return;
  free(slot->block);
  slot->block = nullptr;
  ++slot->generation;
  --mimePlatformHooks.liveHandles;
}

/* ---- Modules ------------------------------------------------------------- */

static void *instanceHandle;

void mimePlatformSetInstance(void *instance) {
  if (instanceHandle == nullptr) instanceHandle = instance;
}

uint32_t mimePlatformLoadCursor(int resourceId) {
  /* The cursor image is compiled into this library; its handle is the
   * resource id tagged as a cursor, valid for the life of the library. */
  if (resourceId != MIME_CURSOR_HAND_ID || !mimeCursorImageValid()) return 0;
  return 0x43550000u | (uint32_t)resourceId;
}

MimeUnpackMain mimePlatformFindUnpack(void *module) {
  if (module == nullptr) return nullptr;
  void *symbol = dlsym(module, "munpkmain");
  MimeUnpackMain entry;
  static_assert(sizeof entry == sizeof symbol, "function pointer size");
  memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

void mimePlatformFreeLibrary(void *module) {
  if (module != nullptr) dlclose(module);
}

/* ---- Window -------------------------------------------------------------- */

void mimePlatformSendMessage(void *window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
  MimeWindow *record = static_cast<MimeWindow *>(window);
  if (record != nullptr && record->send != nullptr)
    record->send(window, message, wParam, lParam);
}

/* ---- Temporary files ----------------------------------------------------- */

int mimePlatformCreateTempFile(char *path, size_t capacity) {
  const char *dir = getenv("TEMP");
  if (dir == nullptr || *dir == '\0') dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = P_tmpdir;
  int n = snprintf(path, capacity, "%s/zqXXXXXX", dir);
  if (n < 0 || (size_t)n >= capacity) return 1;
  int fd = mkstemp(path); /* O_EXCL, mode 0600 */
  if (fd < 0) return 1;
  close(fd);
  return 0;
}

void mimePlatformRemoveFile(const char *path) { unlink(path); }
