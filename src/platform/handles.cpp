/* The context handle table. */
#include "handles.h"

#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#endif

#include <atomic>
#include <new>

namespace {

struct HandleSlot {
  std::atomic<void *> block;          /* null while the slot is free */
  std::atomic<uint32_t> generation;   /* of the slot's latest handle; 0 before the first */
};

constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kLastGeneration = 0xFFFF;
constexpr size_t kMaxSlots = kSlotMask; /* slot + 1 must fit the low bits */
constexpr size_t kChunkSlots = 256;
constexpr size_t kChunks = (kMaxSlots + kChunkSlots - 1) / kChunkSlots;

/* Contexts of different threads may be created and freed at once: creation
 * and release take a spin lock on an atomic flag, which needs no threading
 * runtime on any system.  A lookup, made by every call on a context, takes
 * none, so that contexts on different threads never wait for each other:
 * the slots come in chunks that never move once made, and a lookup reads
 * the slot's generation before and after its block. */
std::atomic_flag tableLock = ATOMIC_FLAG_INIT;
std::atomic<HandleSlot *> chunks[kChunks];
size_t slotCount; /* slots made so far; under the lock */

/* The table outlives its last handle, since its generations keep old
 * handles dead; it goes with the library. */
struct TableOwner {
  ~TableOwner() {
    for (std::atomic<HandleSlot *> &chunk : chunks) free(chunk.load());
  }
} tableOwner;

void giveUpProcessor() {
#if defined(_WIN32)
  SwitchToThread();
#else
  sched_yield();
#endif
}

struct Guard {
  Guard() {
    /* The holder is a few instructions from letting go, unless it was
     * preempted: then the processor is given up rather than spun away. */
    for (unsigned spins = 1; tableLock.test_and_set(std::memory_order_acquire); ++spins)
      if (spins % 64 == 0) giveUpProcessor();
  }
  ~Guard() { tableLock.clear(std::memory_order_release); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

/* Slot index (from 0), or null when its chunk was never made. */
HandleSlot *slotAt(size_t index) {
  HandleSlot *chunk = chunks[index / kChunkSlots].load(std::memory_order_acquire);
  return chunk != nullptr ? &chunk[index % kChunkSlots] : nullptr;
}

/* The slot a handle names, whatever its generation; null for none. */
HandleSlot *slotOf(MimeHandle handle) {
  if (handle > UINT32_MAX) return nullptr;
  uintptr_t index = handle & kSlotMask;
  if (index == 0) return nullptr;
  return slotAt(index - 1);
}

uint32_t generationOf(MimeHandle handle) { return static_cast<uint32_t>(handle >> kSlotBits); }

/* A free slot with a generation left, making a chunk of them when there is
 * none; kMaxSlots when there is no room.  Under the lock. */
size_t freeSlot() {
  for (size_t index = 0; index < slotCount; ++index) {
    HandleSlot *slot = slotAt(index);
    if (slot->block.load(std::memory_order_relaxed) == nullptr &&
        slot->generation.load(std::memory_order_relaxed) != kLastGeneration)
      return index;
  }
  if (slotCount == kMaxSlots) return kMaxSlots;
  if (slotCount % kChunkSlots == 0) {
    void *memory = malloc(kChunkSlots * sizeof(HandleSlot));
    if (memory == nullptr) return kMaxSlots;
    HandleSlot *chunk = static_cast<HandleSlot *>(memory);
    for (size_t k = 0; k < kChunkSlots; ++k) new (&chunk[k]) HandleSlot{nullptr, 0};
    chunks[slotCount / kChunkSlots].store(chunk, std::memory_order_release);
  }
  return slotCount++;
}

} // namespace

MimeHandle mimeHandleInsert(void *block) {
  Guard guard;
  size_t index = freeSlot();
  if (index == kMaxSlots) return 0;
  HandleSlot *slot = slotAt(index);
  /* The new generation before the block: a lookup of an older handle that
   * reads the block sees the generation change. */
  uint32_t generation = slot->generation.load(std::memory_order_relaxed) + 1;
  slot->generation.store(generation, std::memory_order_release);
  slot->block.store(block, std::memory_order_release);
  return (MimeHandle(generation) << kSlotBits) | (index + 1);
}

void *mimeHandleFind(MimeHandle handle) {
  HandleSlot *slot = slotOf(handle);
  if (slot == nullptr) return nullptr;
  uint32_t generation = generationOf(handle);
  if (slot->generation.load(std::memory_order_acquire) != generation) return nullptr;
  void *block = slot->block.load(std::memory_order_acquire);
  /* Filed again under a later handle meanwhile: not this handle's block. */
  if (slot->generation.load(std::memory_order_acquire) != generation) return nullptr;
  return block;
}

void *mimeHandleRemove(MimeHandle handle) {
  Guard guard;
  HandleSlot *slot = slotOf(handle);
  if (slot == nullptr || slot->generation.load(std::memory_order_relaxed) != generationOf(handle))
    return nullptr;
  /* The generation stays: the handle is dead. */
  return slot->block.exchange(nullptr, std::memory_order_acq_rel);
}
