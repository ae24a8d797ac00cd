// Glyph names to text: the Adobe Glyph List (GLYPH_TO_CHAR) and the "uni" and
// "u" naming rules.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "error/result.h"
#include "model/pdf_object.h"

namespace vostrel {

using GlyphToChar = std::unordered_map<std::string, char32_t, NameHash, std::equal_to<>>;

// The glyph list's single-code-point names, built once on first use (never
// destroyed) and read without locks.
const GlyphToChar& glyphname2unicode();

// Text of a glyph name: the part before the first "." split at "_", each
// component by the "uni"/"u" rules or the glyph list. Fails with UnknownGlyph
// or InvalidUnicode for the first component that does not convert.
Result<std::string> name2unicode(std::string_view name);

}  // namespace vostrel
