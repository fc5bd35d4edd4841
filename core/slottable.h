// A table of slots numbered from 0 whose addresses never change: chunks of kChunkSlots made when
// first needed and kept for the program's life, behind a fixed directory whose entries are
// published with release and read with acquire. Any thread reads a slot it was handed the number
// of while the taker takes others. Taking and giving back are one thread's (or done under one
// lock); a number given back is taken again first, so the table stays as large as the most slots
// in use at once. The list of numbers given back is never destroyed, so that a slot given back
// while the program's globals are torn down still finds it. A table lives in static storage: its
// zero-filling is the empty table, made without any work at start (the fields have no
// initializers, so that no compiler evaluates a directory of many entries one by one).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "platform/wintypes.h"

template <typename T, size_t kChunks>
class SlotTable {
 public:
  static constexpr unsigned kChunkBits = 12;
  static constexpr size_t kChunkSlots = size_t(1) << kChunkBits;
  static constexpr size_t kCapacity = kChunks * kChunkSlots;

  SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  T& at(DWORD index) const {
    T* chunk = std::atomic_ref<T*>(chunks_[index >> kChunkBits]).load(std::memory_order_acquire);
    return chunk[index & (kChunkSlots - 1)];
  }
  // A slot holding `value`: false when the table is full or no chunk could be made.
  [[nodiscard]] bool take(T value, DWORD* index) {
    std::vector<DWORD>& given = givenBack();
    if (!given.empty()) {
      *index = given.back();
      given.pop_back();
    } else {
      if (made_ == kCapacity) return false;
      std::atomic_ref<T*> chunk(chunks_[made_ >> kChunkBits]);
      if (!chunk.load(std::memory_order_relaxed)) {
        T* slots = static_cast<T*>(std::calloc(kChunkSlots, sizeof(T)));
        if (!slots) return false;
        chunk.store(slots, std::memory_order_release);
      }
      *index = DWORD(made_++);
    }
    at(*index) = value;
    return true;
  }
  // Empties a slot for the next take and returns what it held.
  T give(DWORD index) {
    T value = at(index);
    at(index) = T{};
    givenBack().push_back(index);
    return value;
  }
  size_t inUse() { return made_ - givenBack().size(); }

 private:
  std::vector<DWORD>& givenBack() {
    if (!givenBack_) givenBack_ = new std::vector<DWORD>;
    return *givenBack_;
  }

  mutable T* chunks_[kChunks];  // read and published through std::atomic_ref
  size_t made_;                  // slots ever taken: the next fresh number
  std::vector<DWORD>* givenBack_;
};
