/*
 * Reads a stream's filter list and runs the filters over its raw bytes under size caps.
 * get_filters() pairs names with parameters; decode_stream_data_limited() then classifies each
 * name with codec_of(), decodes through run_codec() and undoes the predictor, checking the size
 * after each of these steps. Each decoder gets a limit one byte above the cap, and the check that
 * follows turns that extra byte into an error. Without max_len no cap applies at any step.
 */
#include "image/stream_filters.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "codec/ascii85.h"
#include "codec/flate.h"
#include "codec/lzw.h"
#include "codec/runlength.h"
#include "image/export_predictors.h"
#include "image/image_names.h"
#include "image/image_size.h"

namespace vostrel::image {
namespace {

// The output limit handed to a decoder: one byte past the cap, so a decoder
// that stops there shows the data was longer.
std::optional<size_t> decoder_limit(std::optional<uint64_t> max_len) {
  // A cap of 100 gives a limit of 101: an output of 100 bytes passes the later check and one of
  // 101 fails it. A cap at the top of size_t has no room for the extra byte, so the decoder then
  // runs without a limit.
  if (!max_len) return std::nullopt;
  if (*max_len >= std::numeric_limits<size_t>::max()) return std::nullopt;
  return static_cast<size_t>(*max_len + 1);
}

Status check_len(const Bytes& data, std::optional<uint64_t> max_len) {
  if (max_len && data.size() > *max_len) return exceeds_expected_size(data.size(), *max_len);
  return {};
}

enum class Codec { Flate, Lzw, Ascii85, AsciiHex, RunLength, Passthrough, Other };

// Full names and their abbreviations match in any letter case, so FlateDecode and fl give the same
// codec.
Codec codec_of(std::string_view name) {
  const std::string n = ascii_lower(name);
  if (n == "flatedecode" || n == "fl") return Codec::Flate;
  if (n == "lzwdecode" || n == "lzw") return Codec::Lzw;
  if (n == "ascii85decode" || n == "a85") return Codec::Ascii85;
  if (n == "asciihexdecode" || n == "ahx") return Codec::AsciiHex;
  if (n == "runlengthdecode" || n == "rl") return Codec::RunLength;
  if (is_passthrough_format(name)) return Codec::Passthrough;
  return Codec::Other;
}

Result<Bytes> run_codec(Codec codec, const FilterSpec& filter, const Bytes& data,
                        std::optional<uint64_t> max_len) {
  const std::optional<size_t> limit = decoder_limit(max_len);
  switch (codec) {
    case Codec::Flate:
      return VOSTREL_TRY(inflate_zlib_checked(data, limit)).data;
    case Codec::Lzw: {
      // A missing EarlyChange counts as 1, and every non-zero value is reduced to 1.
      const int64_t early = filter.int_param("EarlyChange").value_or(1);
      return lzwdecode_with_earlychange(data, early != 0 ? 1 : 0, limit).data;
    }
    case Codec::Ascii85:
      return ascii85decode(data, limit).data;
    case Codec::AsciiHex:
      return asciihexdecode(data, limit).data;
    case Codec::RunLength:
      return rldecode(data, limit).data;
    // Passthrough and Other return the input as it is; decode_stream_data_limited() handles both
    // before it would call this.
    default:
      return data;
  }
}

}  // namespace

PdfError exceeds_expected_size(uint64_t len, uint64_t max_len) {
  return PdfError::decode_error("decoded data exceeds expected size (" + std::to_string(len) + " > " +
                                std::to_string(max_len) + ")");
}

FilterList get_filters(const PDFStream& stream) {
  std::vector<const PDFObject*> names;
  if (const PDFObject* f = stream.get("Filter")) {
    if (f->is_name()) {
      names.push_back(f);
    } else if (const PDFArray* a = f->array_if()) {
      for (const PDFObject& e : *a) names.push_back(&e);
    }
  }
  std::vector<const PDFDict*> params;
  if (const PDFObject* p = stream.get("DecodeParms")) {
    if (const PDFDict* d = p->dict_if()) {
      params.push_back(d);
    } else if (const PDFArray* a = p->array_if()) {
      // An element that is not a dictionary is kept as null, so later dictionaries stay at the
      // position of their filter.
      for (const PDFObject& e : *a) params.push_back(e.dict_if());
    }
  }

  FilterList out;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string* name = names[i]->name_if();
    if (name == nullptr) continue;
    const PDFDict* d = nullptr;
    // With filters [A85 Fl], a single dictionary goes to both, while the array [null d] has two
    // entries and gives d to Fl alone. A one-element array counts as a single dictionary too.
    if (params.size() == 1 && names.size() != 1)
      d = params[0];
    else if (i < params.size())
      d = params[i];
    FilterSpec spec;
    spec.name = *name;
    if (d != nullptr) spec.params = *d;
    out.push_back(std::move(spec));
  }
  return out;
}

Result<Bytes> flate_decode_limited(ByteView data, std::optional<uint64_t> max_len) {
  DecodedBytes out = VOSTREL_TRY(inflate_zlib_checked(data, decoder_limit(max_len)));
  VOSTREL_CHECK(check_len(out.data, max_len));
  return std::move(out.data);
}

Result<Bytes> decode_stream_data_limited(const PDFStream& stream, const FilterList& filters,
                                         std::optional<uint64_t> max_len, bool* too_long) {
  // The cap is the final image's size: an ASCII layer or a codec in front of
  // the last one may well give more.
  size_t last_codec = 0;
  // For [ASCII85Decode FlateDecode DCTDecode] last_codec becomes 1: the ASCII85 output gets the
  // wider limit and the Flate output the caller's. When no codec is found it stays 0, so every
  // filter counts as the final part.
  for (size_t i = 0; i < filters.size(); ++i) {
    const Codec codec = codec_of(filters[i].name);
    if (codec == Codec::Passthrough) break;
    if (codec != Codec::Other) last_codec = i;
  }
  // The larger of the two values, so a max_len above kMaxImageBytes raises the inner limit as
  // well.
  const std::optional<uint64_t> inner_len =
      max_len ? std::optional<uint64_t>(std::max(*max_len, kMaxImageBytes)) : std::nullopt;

  Bytes data = stream.rawdata.to_vector();
  for (size_t i = 0; i < filters.size(); ++i) {
    const FilterSpec& filter = filters[i];
    const bool final_part = i >= last_codec;
    const std::optional<uint64_t> limit = final_part ? max_len : inner_len;
    const auto check = [&](const Bytes& d) -> Status {
      if (!limit || d.size() <= *limit) return {};
      // Set only for the final part, so that the caller can tell an oversized result from an
      // oversized intermediate step. It is never reset to false here; the caller has to initialise
      // it.
      if (final_part && too_long != nullptr) *too_long = true;
      return exceeds_expected_size(d.size(), *limit);
    };
    const Codec codec = codec_of(filter.name);
    // Returns at once: neither this entry's predictor nor any later filter is applied.
    if (codec == Codec::Passthrough) return data;
    if (codec != Codec::Other) {
      data = VOSTREL_TRY(run_codec(codec, filter, data, limit));
      VOSTREL_CHECK(check(data));
    }
    // This is also reached for filters codec_of() does not know, whose data is unchanged so far.
    // Predictor 2 is TIFF and 10 or more is PNG; other values leave the data alone.
    const std::optional<int64_t> predictor = filter.int_param("Predictor");
    if (!predictor || (*predictor != 2 && *predictor < 10)) continue;
    const PredictorParams params = PredictorParams::from(filter);
    if (*predictor == 2)
      data = VOSTREL_TRY(apply_tiff_predictor(data, params));
    else
      data = VOSTREL_TRY(apply_png_predictor(data, params));
    VOSTREL_CHECK(check(data));
  }
  return data;
}

}  // namespace vostrel::image
