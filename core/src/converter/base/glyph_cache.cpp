/*
 * Finds or creates a font's glyph table, trying the last one used before scanning the list, and
 * drops every table when the arena generation changes.
 */
#include "converter/base/glyph_cache.h"

#include "font/pdf_cid_font.h"

namespace vostrel {

GlyphCache::FontGlyphs& GlyphCache::for_font(const std::shared_ptr<const PDFCIDFont>& font,
                                             uint64_t generation) {
  if (generation != generation_) {
    fonts_.clear();
    last_ = nullptr;
    generation_ = generation;
  }
  if (last_ != nullptr && last_->font() == font.get()) return *last_;
  for (auto& f : fonts_) {
    if (f->font() == font.get()) {
      last_ = f.get();
      return *last_;
    }
  }
  // This leaves last_ dangling until it is set again below.
  if (fonts_.size() >= kMaxGlyphCacheFonts) fonts_.clear();
  fonts_.push_back(std::make_unique<FontGlyphs>(font));
  last_ = fonts_.back().get();
  return *last_;
}

}  // namespace vostrel
