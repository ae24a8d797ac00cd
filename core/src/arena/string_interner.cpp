/*
 * Looks a text up by content first and copies it into chunk memory only when it is new. The stored
 * view then serves both as the table entry behind the key and as the map key. Chunks are separate
 * heap arrays that stay in place when the chunk list grows, so those views remain valid while the
 * interner keeps its chunks.
 */
#include "arena/string_interner.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vostrel {

std::string_view StringInterner::store(std::string_view text) {
  if (text.empty()) return std::string_view();
  if (text.size() > free_size_) {
    // A text over 4096 bytes leaves the open chunk alone; a smaller one that does not fit abandons
    // at most 4095 bytes of it.
    if (text.size() > kChunkSize / 4) {
      // Large texts get a chunk of their own; the current chunk stays open.
      chunks_.push_back(std::make_unique<char[]>(text.size()));
      std::memcpy(chunks_.back().get(), text.data(), text.size());
      return std::string_view(chunks_.back().get(), text.size());
    }
    chunks_.push_back(std::make_unique<char[]>(kChunkSize));
    free_ = chunks_.back().get();
    free_size_ = kChunkSize;
  }
  std::memcpy(free_, text.data(), text.size());
  std::string_view stored(free_, text.size());
  free_ += text.size();
  free_size_ -= text.size();
  return stored;
}

StringKey StringInterner::intern(std::string_view text) {
  auto it = index_.find(text);
  if (it != index_.end()) return it->second;
  if (texts_.size() >= std::numeric_limits<StringKey>::max()) {
    throw std::overflow_error("string interner: key space exhausted");
  }
  // The index must hold this copy, since the caller's text may be gone after the call.
  std::string_view stored = store(text);
  auto key = static_cast<StringKey>(texts_.size() + 1);
  texts_.push_back(stored);
  index_.emplace(stored, key);
  return key;
}

void StringInterner::throw_unknown(StringKey key) {
  throw std::range_error("string interner: unknown key " + std::to_string(key));
}

}  // namespace vostrel
