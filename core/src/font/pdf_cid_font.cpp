/*
 * Builds a font from its dictionary in one pass and then answers lookups from the stored results.
 * The factories all end in the new_with_ttf_loader that takes a parsed ToUnicode map; it runs the
 * static parsing steps in order, since the writing direction found in the CMap decides how default
 * widths and displacements are read. Afterwards decode_into turns bytes into CIDs, and to_unichr,
 * char_width and char_disp take those CIDs. Whether cid2unicode_ is set links the two halves: it
 * selects byte-wise decoding and also serves as the second source of text.
 */
#include "font/pdf_cid_font.h"

#include <cmath>
#include <tuple>

#include "font/cmap_db.h"
#include "font/encoding_db.h"
#include "font/tounicode_parser.h"
#include "font/truetype_font.h"
#include "font/unicode_text.h"
#include "font/widths.h"

namespace vostrel {

namespace {

// A name, or a string whose bytes are valid UTF-8.
std::optional<std::string> name_or_text(const PDFObject* obj) {
  if (!obj) return std::nullopt;
  if (const std::string* n = obj->name_if()) return *n;
  if (const Bytes* b = obj->string_if()) {
    std::string s(b->begin(), b->end());
    if (font_text::is_valid_utf8(s)) return s;
  }
  return std::nullopt;
}

// Null stands both for a missing key and for a value that is no dictionary, so callers need a
// single test.
const PDFDict* dict_entry(const PDFDict& spec, std::string_view key) {
  const PDFObject* o = dict_get(spec, key);
  return o ? o->dict_if() : nullptr;
}

std::optional<double> number_entry(const PDFDict& spec, std::string_view key) {
  const PDFObject* o = dict_get(spec, key);
  return o ? pdf_object_to_f64(*o) : std::nullopt;
}

}  // namespace

// The visitor is generic, so a type added to DynCMap must offer is_vertical() and decode_into() as
// well.
bool dyn_is_vertical(const DynCMap& cmap) {
  return std::visit([](const auto& c) { return c.is_vertical(); }, cmap);
}

std::optional<std::string> dyn_get_unichr(const DynUnicodeMap& map, uint32_t cid) {
  return std::visit([cid](const auto& m) { return m.get_unichr(cid); }, map);
}

// Only a name selects the CMap: the Encoding itself, or the CMapName of an Encoding stream.
// Without one the result is a default CMap.
DynCMap PDFCIDFont::get_cmap_from_spec(const PDFDict& spec) {
  std::optional<std::string> name;
  if (const PDFObject* enc = dict_get(spec, "Encoding")) {
    if (const std::string* n = enc->name_if())
      name = *n;
    else if (const PDFStream* s = enc->stream_if())
      name = name_or_text(s->get("CMapName"));
  }
  if (!name) return CMap();
  const bool vertical = CMapDB::is_vertical(*name);
  // The identity kinds return early because their types compute CIDs directly; the name decides
  // only their direction.
  if (CMapDB::is_identity_cmap(*name)) return IdentityCMap(vertical);
  if (CMapDB::is_identity_cmap_byte(*name)) return IdentityCMapByte(vertical);
  CMap cmap;
  cmap.set_vertical(vertical);
  cmap.attrs()["CMapName"] = *name;
  // One range covers the two-byte codes 00 00 to FF FF from CID 0, so code 01 02 stands for CID
  // 258.
  if (CMapDB::is_cjk_2byte_cmap(*name)) {
    static constexpr uint8_t kLo[2] = {0x00, 0x00}, kHi[2] = {0xFF, 0xFF};
    cmap.add_cid_range(ByteView(kLo, 2), ByteView(kHi, 2), 0);
  }
  return cmap;
}

// Joins Registry and Ordering, each trimmed, into a key such as "Adobe-Japan1", which the factory
// compares exactly. Both must be PDF strings; a name or a missing entry gives nothing, and the
// factory then skips its collection-based text maps.
std::optional<std::string> PDFCIDFont::get_cidcoding(const PDFDict& spec) {
  const PDFDict* info = dict_entry(spec, "CIDSystemInfo");
  if (!info || info->empty()) return std::nullopt;
  const PDFObject* reg = dict_get(*info, "Registry");
  const PDFObject* ord = dict_get(*info, "Ordering");
  const Bytes* r = reg ? reg->string_if() : nullptr;
  const Bytes* o = ord ? ord->string_if() : nullptr;
  if (!r || !o) return std::nullopt;
  auto text = [](const Bytes* b) {
    return std::string(font_text::trim_unicode_white_space(
        font_text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()))));
  };
  return text(r) + "-" + text(o);
}

std::optional<std::vector<DiffEntry>> PDFCIDFont::parse_differences(const PDFObject* differences) {
  return EncodingDB::parse_differences(differences);
}

// No Encoding means StandardEncoding, but an Encoding that from_encoding_object cannot use gives
// null. That null matters later: decode_into then goes through the CMap instead of taking single
// bytes.
SharedByteCodeMap PDFCIDFont::build_cid2unicode(const PDFDict& spec) {
  const PDFObject* enc = dict_get(spec, "Encoding");
  if (!enc) return std::make_shared<const ByteCodeMap>(EncodingDB::get_encoding("StandardEncoding"));
  auto map = EncodingDB::from_encoding_object(*enc);
  if (!map) return nullptr;
  return std::make_shared<const ByteCodeMap>(std::move(*map));
}

// Descent is in thousandths, so -200 becomes -0.2 with its sign kept. The fallback is already in
// text space.
double PDFCIDFont::get_descent_from_descriptor(const PDFDict& spec) {
  const PDFDict* fd = dict_entry(spec, "FontDescriptor");
  if (fd && !fd->empty())
    if (auto d = number_entry(*fd, "Descent")) return *d / 1000;
  return -0.25;
}

// W takes precedence, and Widths is read only when W yields no entry at all. The values stay in
// glyph units; char_width scales them.
WidthTable PDFCIDFont::parse_widths(const PDFDict& spec) {
  WidthTable table;
  if (const PDFObject* w = dict_get(spec, "W"))
    if (const PDFArray* arr = w->array_if())
      for (const auto& [cid, width] : get_widths(*arr)) table.emplace(cid, width);
  if (!table.empty()) return table;
  const PDFObject* ws = dict_get(spec, "Widths");
  const PDFArray* arr = ws ? ws->array_if() : nullptr;
  if (!arr) return table;
  int64_t first = 0;
  if (const PDFObject* fc = dict_get(spec, "FirstChar"))
    if (const int64_t* i = fc->int_if()) first = *i;
  // A value that is not a number is skipped without shifting the rest: with FirstChar 32, the
  // element at index 2 belongs to CID 34 whatever index 1 holds. The sum is made unsigned so that
  // a negative or huge FirstChar wraps rather than overflowing a signed integer.
  for (size_t i = 0; i < arr->size(); ++i) {
    if (auto v = pdf_object_to_f64((*arr)[i]))
      table.insert_or_assign(static_cast<uint32_t>(static_cast<uint64_t>(first) + i), *v);
  }
  return table;
}

// In vertical writing the advance is the second number of DW2, normally negative because text runs
// downwards; -1000 replaces it when DW2 is short or not numeric. DW counts only for horizontal
// fonts.
double PDFCIDFont::get_default_width(const PDFDict& spec, bool vertical) {
  if (!vertical) return number_entry(spec, "DW").value_or(1000.0);
  if (const PDFObject* dw2 = dict_get(spec, "DW2"))
    if (const PDFArray* arr = dw2->array_if(); arr && arr->size() >= 2)
      if (auto v = pdf_object_to_f64((*arr)[1])) return *v;
  return -1000.0;
}

// Takes the first number of DW2, the partner of the one get_default_width reads. vx stays absent,
// so readers must handle a position without it.
std::pair<VerticalDisp, DispTable> PDFCIDFont::parse_vertical_disps(const PDFDict& spec, bool vertical) {
  if (!vertical) return {VerticalDisp{std::nullopt, 0.0}, {}};
  double vy = 880.0;
  if (const PDFObject* dw2 = dict_get(spec, "DW2"))
    if (const PDFArray* arr = dw2->array_if(); arr && arr->size() >= 2)
      if (auto v = pdf_object_to_f64((*arr)[0])) vy = *v;
  return {VerticalDisp{std::nullopt, vy}, {}};
}

std::pair<double, double> PDFCIDFont::get_glyph_scales(const PDFDict& spec) {
  constexpr double kThousandth = 0.001;
  const PDFObject* subtype = dict_get(spec, "Subtype");
  const std::string* kind = subtype ? subtype->name_if() : nullptr;
  const PDFObject* fm = dict_get(spec, "FontMatrix");
  const PDFArray* arr = fm ? fm->array_if() : nullptr;
  // The matrix is used whole or not at all: another Subtype, a wrong length or one bad element
  // gives thousandths on both axes.
  if (kind == nullptr || *kind != "Type3" || arr == nullptr || arr->size() != 6) return {kThousandth, kThousandth};
  double m[6];
  for (size_t i = 0; i < 6; ++i) {
    auto v = pdf_object_to_f64((*arr)[i]);
    if (!v || !std::isfinite(*v)) return {kThousandth, kThousandth};
    m[i] = *v;
  }
  // A zero x factor would collapse every horizontal advance, so it discards the matrix; a zero y
  // factor replaces only the y scale. For example, [0.01 0 0 -0.01 0 0] gives 0.01 and 0.01.
  if (m[0] == 0) return {kThousandth, kThousandth};
  // Advances only: a flipped or mirrored matrix does not turn the boxes.
  return {std::fabs(m[0]), m[3] != 0 ? std::fabs(m[3]) : kThousandth};
}

PDFCIDFont PDFCIDFont::new_with_ttf_and_cid2unicode(const PDFDict& spec, std::optional<ByteView> tounicode_data,
                                                    std::optional<ByteView> ttf_data, bool is_type0,
                                                    std::optional<std::string> fallback_fontname,
                                                    SharedByteCodeMap cid2unicode_override) {
  // The bytes are copied only if the factory calls the loader. The lambda refers to this
  // function's parameter, so it must not be kept after the call.
  auto load = [&ttf_data]() -> std::optional<Bytes> {
    if (!ttf_data) return std::nullopt;
    return Bytes(ttf_data->begin(), ttf_data->end());
  };
  return new_with_ttf_loader(spec, tounicode_data, load, is_type0, std::move(fallback_fontname),
                             std::move(cid2unicode_override));
}

// A map without entries becomes null on purpose: the factory tries its other text sources only
// when the pointer is null, and an empty map would block them.
SharedUnicodeMap PDFCIDFont::parse_tounicode(ByteView data) {
  if (data.empty()) return nullptr;
  UnicodeMap parsed = parse_tounicode_cmap(data);
  if (parsed.is_empty()) return nullptr;
  return std::make_shared<const DynUnicodeMap>(std::move(parsed));
}

PDFCIDFont PDFCIDFont::new_with_ttf_loader(const PDFDict& spec, std::optional<ByteView> tounicode_data,
                                           const TtfLoader& load_ttf, bool is_type0,
                                           std::optional<std::string> fallback_fontname,
                                           SharedByteCodeMap cid2unicode_override) {
  return new_with_ttf_loader(spec, tounicode_data ? parse_tounicode(*tounicode_data) : nullptr, load_ttf,
                             is_type0, std::move(fallback_fontname), std::move(cid2unicode_override));
}

PDFCIDFont PDFCIDFont::new_with_ttf_loader(const PDFDict& spec, SharedUnicodeMap tounicode,
                                           const TtfLoader& load_ttf, bool is_type0,
                                           std::optional<std::string> fallback_fontname,
                                           SharedByteCodeMap cid2unicode_override) {
  PDFCIDFont font;
  font.cmap_ = get_cmap_from_spec(spec);
  // Must precede the width and displacement steps below, which take the direction as an argument.
  font.vertical_ = dyn_is_vertical(font.cmap_);
  const auto cidcoding = get_cidcoding(spec);

  font.unicode_map_ = std::move(tounicode);
  // The first source that applies wins: the given map, a ToUnicode name containing "Identity",
  // then the collection. A matching name ends the search even for an Adobe-Japan1 font.
  if (!font.unicode_map_) {
    const PDFObject* tu = dict_get(spec, "ToUnicode");
    const std::string* tu_name = tu ? tu->name_if() : nullptr;
    if (tu_name && tu_name->find("Identity") != std::string::npos) {
      font.unicode_map_ = std::make_shared<const DynUnicodeMap>(IdentityUnicodeMap(false));
    } else if (cidcoding && (*cidcoding == "Adobe-Identity" || *cidcoding == "Adobe-UCS")) {
      // An empty std::function would throw when called, hence the test before the call. No data
      // leaves the font without a text map.
      if (std::optional<Bytes> ttf_data = load_ttf ? load_ttf() : std::nullopt) {
        auto map = create_unicode_map_from_ttf(*ttf_data);
        // Any other alternative held by the result is ignored and unicode_map_ stays null.
        if (auto* m = std::get_if<UnicodeMap>(&map))
          font.unicode_map_ = std::make_shared<const DynUnicodeMap>(std::move(*m));
      }
    } else if (cidcoding && *cidcoding == "Adobe-Japan1") {
      font.unicode_map_ = std::make_shared<const DynUnicodeMap>(create_jis_unicode_map());
    }
  }

  // A Type0 font keeps this null, even when an override is given, so its bytes go through the
  // CMap.
  if (!is_type0) font.cid2unicode_ = cid2unicode_override ? std::move(cid2unicode_override) : build_cid2unicode(spec);

  font.widths_ = parse_widths(spec);
  font.default_width_ = get_default_width(spec, font.vertical_);
  auto [default_disp, disps] = parse_vertical_disps(spec, font.vertical_);
  font.default_disp_ = default_disp;
  font.disps_ = std::move(disps);
  font.descent_ = get_descent_from_descriptor(spec);
  std::tie(font.hscale_, font.vscale_) = get_glyph_scales(spec);
  font.basefont_ = name_or_text(dict_get(spec, "BaseFont"));
  if (const PDFDict* fd = dict_entry(spec, "FontDescriptor")) font.fontname_ = name_or_text(dict_get(*fd, "FontName"));
  if (!font.fontname_) {
    // Set even if the fallback itself is absent, so with_fallback_fontname can still supply a name
    // later.
    font.fontname_is_fallback_ = !font.basefont_;
    font.fontname_ = font.basefont_ ? font.basefont_ : std::move(fallback_fontname);
  }
  if (font.basefont_) font.metrics_ = get_font_metrics(*font.basefont_);
  return font;
}

// Works on a copy, so this font stays unchanged; the text and byte-code maps are shared through
// their pointers. When the dictionary supplied the name, the argument is ignored.
PDFCIDFont PDFCIDFont::with_fallback_fontname(std::optional<std::string> fallback_fontname) const {
  PDFCIDFont font = *this;
  if (fontname_is_fallback_) font.fontname_ = std::move(fallback_fontname);
  return font;
}

PDFCIDFont PDFCIDFont::create(const PDFDict& spec, std::optional<ByteView> tounicode_data) {
  return new_with_ttf_and_cid2unicode(spec, tounicode_data, std::nullopt, false, std::nullopt, nullptr);
}

void PDFCIDFont::decode_into(ByteView data, std::vector<uint32_t>& out) const {
  // A byte-code map bypasses cmap_ entirely: byte 0x41 becomes CID 65. Both paths receive the
  // caller's vector, and this one appends to it.
  if (cid2unicode_) {
    out.insert(out.end(), data.begin(), data.end());
    return;
  }
  std::visit([&](const auto& c) { c.decode_into(data, out); }, cmap_);
}

std::vector<uint32_t> PDFCIDFont::decode(ByteView data) const {
  std::vector<uint32_t> out;
  out.reserve(data.size());
  decode_into(data, out);
  return out;
}

std::optional<std::string> PDFCIDFont::to_unichr(uint32_t cid) const {
  // A CID missing from the ToUnicode map still gets a chance in the byte-code map.
  if (unicode_map_)
    if (auto text = dyn_get_unichr(*unicode_map_, cid)) return text;
  // The bound protects the cast: without it CID 321 would be cut to 65 and return the wrong text.
  if (cid2unicode_ && cid < 256)
    if (const std::string* text = cid2unicode_->get(static_cast<uint8_t>(cid))) return *text;
  return std::nullopt;
}

// Tries the font's own widths, then the built-in metrics, then the default. An entry without a
// value falls through like a missing one. With a scale of 0.001, width 500 gives 0.5, and the
// vertical default of -1000 gives -1.
double PDFCIDFont::char_width(uint32_t cid) const {
  const double scale = vertical_ ? vscale_ : hscale_;
  if (!widths_.empty()) {
    auto it = widths_.find(cid);
    if (it != widths_.end() && it->second) return *it->second * scale;
  }
  // These metrics are looked up with the CID taken as a character value, so numbers that are no
  // scalar value go straight to the default.
  if (metrics_ && font_text::is_scalar_value(cid)) {
    auto it = metrics_->widths->find(cid);
    if (it != metrics_->widths->end()) return it->second * scale;
  }
  return default_width_ * scale;
}

// The view points into this font's own strings and must not outlive it.
std::optional<std::string_view> PDFCIDFont::fontname() const {
  if (fontname_) return std::string_view(*fontname_);
  if (basefont_) return std::string_view(*basefont_);
  return std::nullopt;
}

CharDisp PDFCIDFont::char_disp(uint32_t cid) const {
  if (!vertical_) return CharDispHorizontal{char_width(cid)};
  auto it = disps_.find(cid);
  const VerticalDisp& d = it != disps_.end() ? it->second : default_disp_;
  // With both scales at thousandths the values already have the measure callers expect. Otherwise
  // a Type3 vscale_ of 0.01 turns a vy of 880 into about 8800.
  if (hscale_ == 0.001 && vscale_ == 0.001) return CharDispVertical{d.vx, d.vy};
  // Callers read displacements as thousandths: a Type3 font's own glyph
  // units are converted to that measure.
  std::optional<double> vx;
  if (d.vx) vx = *d.vx * (hscale_ / 0.001);
  return CharDispVertical{vx, d.vy * (vscale_ / 0.001)};
}

}  // namespace vostrel
