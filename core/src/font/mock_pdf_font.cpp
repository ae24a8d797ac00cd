#include "font/mock_pdf_font.h"

namespace vostrel {

double MockPdfFont::char_width(uint32_t cid) const {
  auto it = widths_.find(cid);
  if (it != widths_.end() && it->second) return *it->second * 0.001;
  return default_width_ * 0.001;
}

std::optional<std::string_view> MockPdfFont::fontname() const {
  // Never read by a caller; answer the descriptor's FontName when it is a name.
  if (const PDFObject* n = dict_get(descriptor_, "FontName"))
    if (const std::string* s = n->name_if()) return std::string_view(*s);
  return std::nullopt;
}

}  // namespace vostrel
