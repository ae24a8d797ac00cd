// Text-to-key map of one arena generation. Keys run from 1 in order of first
// interning; texts are copied once into large chunks, so interning a new
// text costs no allocation of its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "arena/arena_keys.h"

namespace vostrel {

class StringInterner {
 public:
  static constexpr std::size_t kChunkSize = 16 * 1024;

  StringInterner() = default;
  StringInterner(StringInterner&&) noexcept = default;
  StringInterner& operator=(StringInterner&&) noexcept = default;
  StringInterner(const StringInterner&) = delete;
  StringInterner& operator=(const StringInterner&) = delete;

  // Get-or-intern. Throws std::overflow_error when the 32-bit key space is spent.
  StringKey intern(std::string_view text);
  // The text of a key this interner issued; throws std::range_error otherwise.
  // Inline: the layout asks for a text per character.
  std::string_view resolve(StringKey key) const {
    if (key == 0 || key > texts_.size()) [[unlikely]]
      throw_unknown(key);
    return texts_[key - 1];
  }
  std::size_t size() const { return texts_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::string_view store(std::string_view text);
  [[noreturn]] static void throw_unknown(StringKey key);

  std::vector<std::string_view> texts_;  // key k at index k - 1
  std::unordered_map<std::string_view, StringKey, Hash, std::equal_to<>> index_;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t free_size_ = 0;
};

}  // namespace vostrel
