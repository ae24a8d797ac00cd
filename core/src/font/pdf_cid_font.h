// PDFCIDFont: the one font type for simple and composite fonts. Shown bytes
// become CIDs through a byte-code map (simple fonts) or a CMap; CIDs become
// text, widths and displacements. Immutable once built; any thread may read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "font/byte_code_map.h"
#include "font/cmap.h"
#include "font/diff_entry.h"
#include "font/dyn_unicode_map.h"
#include "font/font_metrics.h"
#include "font/identity_cmap.h"
#include "font/identity_cmap_byte.h"
#include "font/identity_unicode_map.h"
#include "font/pdf_font.h"
#include "font/unicode_map.h"
#include "model/pdf_object.h"

namespace vostrel {

using DynCMap = std::variant<CMap, IdentityCMap, IdentityCMapByte>;

bool dyn_is_vertical(const DynCMap& cmap);
std::optional<std::string> dyn_get_unichr(const DynUnicodeMap& map, uint32_t cid);

// Displacement in vertical writing, glyph units.
struct VerticalDisp {
  std::optional<double> vx;
  double vy = 0;
  bool operator==(const VerticalDisp&) const = default;
};
using DispTable = std::unordered_map<uint32_t, VerticalDisp>;

class PDFCIDFont final : public PDFFont {
 public:
  // Builds a font from its dictionary; never fails (wrong types fall back to
  // defaults) and follows no reference. For a Type0 font `spec` is the
  // descendant's dictionary with the Type0 Encoding and ToUnicode copied in.
  static PDFCIDFont new_with_ttf_and_cid2unicode(const PDFDict& spec, std::optional<ByteView> tounicode_data,
                                                 std::optional<ByteView> ttf_data, bool is_type0,
                                                 std::optional<std::string> fallback_fontname,
                                                 SharedByteCodeMap cid2unicode_override);
  // The same, reading the TrueType data through `load_ttf` only when the
  // font uses it (a font of the Identity or UCS collections left without a
  // text map by its ToUnicode entry); most fonts never decode their font file.
  using TtfLoader = std::function<std::optional<SharedBytes>()>;
  static PDFCIDFont new_with_ttf_loader(const PDFDict& spec, std::optional<ByteView> tounicode_data,
                                        const TtfLoader& load_ttf, bool is_type0,
                                        std::optional<std::string> fallback_fontname,
                                        SharedByteCodeMap cid2unicode_override);
  // The same with the ToUnicode map already parsed (null for none), so that
  // fonts naming one stream share its map.
  static PDFCIDFont new_with_ttf_loader(const PDFDict& spec, SharedUnicodeMap tounicode,
                                        const TtfLoader& load_ttf, bool is_type0,
                                        std::optional<std::string> fallback_fontname,
                                        SharedByteCodeMap cid2unicode_override);
  // A ToUnicode stream's map as the factories use it: null when it maps nothing.
  static SharedUnicodeMap parse_tounicode(ByteView data);
  // No TrueType data, not Type0, no fallback name, no byte-code map given.
  static PDFCIDFont create(const PDFDict& spec, std::optional<ByteView> tounicode_data);

  // One CID per byte when a byte-code map is present, else through the CMap.
  std::vector<uint32_t> decode(ByteView data) const;
  void decode_into(ByteView data, std::vector<uint32_t>& out) const;

  std::optional<std::string> to_unichr(uint32_t cid) const override;
  double char_width(uint32_t cid) const override;
  double default_width() const override { return default_width_; }
  const WidthTable& widths() const override { return widths_; }
  std::optional<std::string_view> fontname() const override;
  bool is_vertical() const override { return vertical_; }
  CharDisp char_disp(uint32_t cid) const override;
  double get_descent() const override { return descent_; }
  // Glyph units to text space: 0.001, or for a Type3 font |FontMatrix[0]|.
  double hscale() const override { return hscale_; }

  const DynCMap& cmap() const { return cmap_; }
  const DynUnicodeMap* unicode_map() const { return unicode_map_.get(); }
  const SharedByteCodeMap& cid2unicode() const { return cid2unicode_; }
  const DispTable& disps() const { return disps_; }
  const VerticalDisp& default_disp() const { return default_disp_; }
  const std::optional<std::string>& basefont() const { return basefont_; }
  // Whether fontname() is the fallback name given to the factory (the
  // dictionary names no FontName and no BaseFont).
  bool fontname_is_fallback() const { return fontname_is_fallback_; }
  // The same font under another fallback name: one font dictionary listed
  // under several resource names shares everything but that name.
  PDFCIDFont with_fallback_fontname(std::optional<std::string> fallback_fontname) const;

  // Construction steps, each reading the font dictionary.
  static DynCMap get_cmap_from_spec(const PDFDict& spec);
  static std::optional<std::string> get_cidcoding(const PDFDict& spec);
  static SharedByteCodeMap build_cid2unicode(const PDFDict& spec);
  static std::optional<std::vector<DiffEntry>> parse_differences(const PDFObject* differences);
  static double get_descent_from_descriptor(const PDFDict& spec);
  static WidthTable parse_widths(const PDFDict& spec);
  static double get_default_width(const PDFDict& spec, bool vertical);
  static std::pair<VerticalDisp, DispTable> parse_vertical_disps(const PDFDict& spec, bool vertical);
  // The factors from glyph units to text space along x and y: a Type3
  // font's glyph space is its own, mapped by its FontMatrix; every other
  // font uses thousandths.
  static std::pair<double, double> get_glyph_scales(const PDFDict& spec);

 private:
  PDFCIDFont() = default;

  DynCMap cmap_;
  SharedUnicodeMap unicode_map_;
  SharedByteCodeMap cid2unicode_;
  bool vertical_ = false;
  double default_width_ = 1000;
  WidthTable widths_;
  DispTable disps_;
  VerticalDisp default_disp_;
  double descent_ = -0.25;
  double hscale_ = 0.001;
  double vscale_ = 0.001;
  std::optional<std::string> basefont_;
  std::optional<std::string> fontname_;
  bool fontname_is_fallback_ = false;
  // The built-in metrics of basefont, looked up once.
  const FontMetrics* metrics_ = nullptr;
};

}  // namespace vostrel
