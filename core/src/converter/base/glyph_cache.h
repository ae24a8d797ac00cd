// GlyphCache: what showing a character needs from its font, kept per font and
// CID for one arena generation: the interned text and the width. Showing text
// then costs no text lookup, string building or interning per character once
// a glyph has been seen on the page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "arena/arena_keys.h"

namespace vostrel {

class PDFCIDFont;

// Fonts cached at once, and glyphs above code 255 per font; beyond either
// the cache starts over (only speed changes).
constexpr std::size_t kMaxGlyphCacheFonts = 256;
constexpr std::size_t kMaxGlyphCacheWideGlyphs = std::size_t{1} << 16;

class GlyphCache {
 public:
  struct Glyph {
    StringKey text = 0;  // 0: not filled yet (interned keys start at 1)
    double width = 0;    // char_width(cid)
  };

  class FontGlyphs {
   public:
    explicit FontGlyphs(std::shared_ptr<const PDFCIDFont> font) : font_(std::move(font)) {}
    Glyph& get(uint32_t cid) {
      if (cid < low_.size()) return low_[cid];
      if (wide_.size() >= kMaxGlyphCacheWideGlyphs && !wide_.contains(cid)) wide_.clear();
      return wide_[cid];
    }
    const PDFCIDFont* font() const { return font_.get(); }

   private:
    // Held so that the address stays this font's while cached.
    std::shared_ptr<const PDFCIDFont> font_;
    std::array<Glyph, 256> low_{};
    std::unordered_map<uint32_t, Glyph> wide_;
  };

  // The glyphs of `font` for arena generation `generation`; a new generation
  // empties the cache, since its keys mean nothing there.
  FontGlyphs& for_font(const std::shared_ptr<const PDFCIDFont>& font, uint64_t generation);

 private:
  std::vector<std::unique_ptr<FontGlyphs>> fonts_;
  FontGlyphs* last_ = nullptr;
  uint64_t generation_ = 0;
};

}  // namespace vostrel
