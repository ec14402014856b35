/* The context handle table. */
#include "handles.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

struct HandleSlot {
  void *block;
  uintptr_t generation;
};

constexpr uintptr_t kSlotBits = 16;
constexpr uintptr_t kSlotMask = (uintptr_t(1) << kSlotBits) - 1;
constexpr uintptr_t kGenerationMask = UINTPTR_MAX >> kSlotBits;
constexpr size_t kMaxSlots = kSlotMask; /* slot + 1 must fit the low bits */

/* Contexts of different threads may be created and freed at once; a spin
 * lock on an atomic flag needs no threading runtime on any system. */
std::atomic_flag tableLock = ATOMIC_FLAG_INIT;
HandleSlot *slots;
size_t slotCount;
size_t liveCount;
/* Generations count across the table's whole life, so that a handle stays
 * dead even after the table was freed and made anew. */
uintptr_t lastGeneration;

struct Guard {
  Guard() {
    while (tableLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Guard() { tableLock.clear(std::memory_order_release); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

HandleSlot *slotOf(MimeHandle handle) {
  uintptr_t index = handle & kSlotMask;
  if (index == 0 || index > slotCount) return nullptr;
  HandleSlot *slot = &slots[index - 1];
  if (slot->block == nullptr) return nullptr;
  if (slot->generation != (handle >> kSlotBits)) return nullptr;
  return slot;
}

/* A free slot, growing the table when all are taken; kMaxSlots when there
 * is no room. */
size_t freeSlot() {
  size_t index = 0;
  while (index < slotCount && slots[index].block != nullptr) ++index;
  if (index < slotCount) return index;
  if (slotCount == kMaxSlots) return kMaxSlots;
  size_t grown = slotCount ? slotCount * 2 : 16;
  if (grown > kMaxSlots) grown = kMaxSlots;
  void *more = realloc(slots, grown * sizeof *slots);
  if (more == nullptr) return kMaxSlots;
  slots = static_cast<HandleSlot *>(more);
  memset(slots + slotCount, 0, (grown - slotCount) * sizeof *slots);
  slotCount = grown;
  return index;
}

} // namespace

MimeHandle mimeHandleInsert(void *block) {
  Guard guard;
  size_t index = freeSlot();
  if (index == kMaxSlots) return 0;
  lastGeneration = (lastGeneration + 1) & kGenerationMask;
  if (lastGeneration == 0) lastGeneration = 1;
  slots[index].block = block;
  slots[index].generation = lastGeneration;
  ++liveCount;
  return (lastGeneration << kSlotBits) | (index + 1);
}

void *mimeHandleFind(MimeHandle handle) {
  Guard guard;
  HandleSlot *slot = slotOf(handle);
  return slot ? slot->block : nullptr;
}

void *mimeHandleRemove(MimeHandle handle) {
  Guard guard;
  HandleSlot *slot = slotOf(handle);
  if (slot == nullptr) return nullptr;
  void *block = slot->block;
  slot->block = nullptr;
  slot->generation = 0;
  /* The last context gone: nothing of the table outlives the library. */
  if (--liveCount == 0) {
    free(slots);
    slots = nullptr;
    slotCount = 0;
  }
  return block;
}
