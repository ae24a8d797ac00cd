// A font built from a dictionary, a ToUnicode stream and a font program, all
// read from the input as PDF objects: << font dictionary >> (ToUnicode data)
// (TrueType data) (shown bytes). The shown bytes are then decoded and
// measured as the text device does.
#include <optional>

#include "font/pdf_cid_font.h"
#include "fuzz_target.h"
#include "parser/pdf_parser.h"

VOSTREL_FUZZ_TARGET(font) {
  using namespace vostrel;
  PDFParser parser{ByteView(data, size)};
  auto spec = parser.parse_object();
  if (!spec.ok() || !spec.value().is_dict()) return 0;
  auto string_object = [&parser]() -> std::optional<Bytes> {
    auto r = parser.parse_object();
    if (!r.ok()) return std::nullopt;
    if (const auto* s = r.value().string_if()) return Bytes(s->begin(), s->end());
    return std::nullopt;
  };
  const std::optional<Bytes> tounicode = string_object();
  const std::optional<Bytes> ttf = string_object();
  const Bytes shown = string_object().value_or(Bytes{});
  const PDFDict& dict = *spec.value().dict_if();
  for (bool is_type0 : {false, true}) {
    const PDFCIDFont font = PDFCIDFont::new_with_ttf_and_cid2unicode(
        dict, tounicode ? std::optional<ByteView>(*tounicode) : std::nullopt,
        ttf ? std::optional<ByteView>(*ttf) : std::nullopt, is_type0, std::nullopt, nullptr);
    for (uint32_t cid : font.decode(shown)) {
      (void)font.to_unichr(cid);
      (void)font.char_width(cid);
      (void)font.char_disp(cid);
    }
  }
  return 0;
}
