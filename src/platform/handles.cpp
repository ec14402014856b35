/* The context handle table. */
#include "handles.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace {

struct HandleSlot {
  void *block;         /* null while the slot is free */
  uint32_t generation; /* of the slot's latest handle; 0 before the first */
};

constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kLastGeneration = 0xFFFF;
constexpr size_t kMaxSlots = kSlotMask; /* slot + 1 must fit the low bits */

/* Contexts of different threads may be created and freed at once; a spin
 * lock on an atomic flag needs no threading runtime on any system. */
std::atomic_flag tableLock = ATOMIC_FLAG_INIT;
HandleSlot *slots;
size_t slotCount;

/* The table outlives its last handle, since its generations keep old
 * handles dead; it goes with the library. */
struct TableOwner {
  ~TableOwner() { free(slots); }
} tableOwner;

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
  if (handle > UINT32_MAX) return nullptr;
  uintptr_t index = handle & kSlotMask;
  if (index == 0 || index > slotCount) return nullptr;
  HandleSlot *slot = &slots[index - 1];
  if (slot->block == nullptr) return nullptr;
  if (slot->generation != (handle >> kSlotBits)) return nullptr;
  return slot;
}

/* A free slot with a generation left, growing the table when there is
 * none; kMaxSlots when there is no room. */
size_t freeSlot() {
  size_t index = 0;
  while (index < slotCount && (slots[index].block != nullptr ||
                               slots[index].generation == kLastGeneration))
    ++index;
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
  HandleSlot *slot = &slots[index];
  slot->block = block;
  ++slot->generation;
  return (MimeHandle(slot->generation) << kSlotBits) | (index + 1);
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
  slot->block = nullptr; /* the generation stays: the handle is dead */
  return block;
}
