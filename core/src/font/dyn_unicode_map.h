// The text map of a font, as held by the font: shared, since one ToUnicode
// stream often serves many fonts and pages of a document.
#pragma once

#include <memory>
#include <variant>

#include "font/identity_unicode_map.h"
#include "font/unicode_map.h"

namespace vostrel {

using DynUnicodeMap = std::variant<UnicodeMap, IdentityUnicodeMap>;
using SharedUnicodeMap = std::shared_ptr<const DynUnicodeMap>;

}  // namespace vostrel
