/*
 * Exports one image stream per call and picks the file format as it goes. export_image estimates
 * the decoded size, decodes under that limit, and then tries the outcomes in order: stored formats
 * kept as they are, indexed samples through write_indexed, plain grey or RGB samples through
 * save_bmp, and raw bytes for the rest. The bitmap paths and write_and_return_filename advance the
 * same seq_, so file names stay distinct within one writer.
 */
#include "image/image_writer.h"

#include <algorithm>
#include <system_error>

#include "image/bmp_writer.h"
#include "image/image_file_name.h"
#include "image/image_names.h"
#include "image/image_size.h"
#include "image/jbig2_file.h"
#include "image/output_file.h"
#include "image/stream_filters.h"

namespace vostrel {

using image::any_name;

namespace {

// Decoded data longer than the image should be is written up to this many
// times its expected size (as many as a colour space has components).
constexpr uint64_t kMisfitFactor = 32;

}  // namespace

Result<std::shared_ptr<ImageWriter>> ImageWriter::create(std::filesystem::path outdir) {
  std::error_code ec;
  std::filesystem::create_directories(outdir, ec);
  // is_directory can fail on its own; the last test keeps that error instead of replacing it.
  if (!ec && !std::filesystem::is_directory(outdir, ec) && !ec)
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return PdfError::io(ec);
  return std::shared_ptr<ImageWriter>(new ImageWriter(std::move(outdir)));
}

Result<std::string> ImageWriter::write_and_return_filename(std::string_view name, std::string_view ext,
                                                           ByteView data) {
  ++seq_;
  const std::string file_name = image::numbered_file_name(name, seq_, ext);
  VOSTREL_CHECK(OutputFile::write_whole(outdir_ / file_name, data));
  return file_name;
}

Result<std::string> ImageWriter::export_image(std::string_view name, const PDFStream& stream, SrcSize srcsize,
                                              int32_t bits, const std::vector<std::string>& colorspace,
                                              const ImageColorSpace* resolved) {
  const FilterList filters = image::get_filters(stream);
  const std::string* last = filters.empty() ? nullptr : &filters.back().name;
  const bool last_passes_through = last != nullptr && image::is_passthrough_format(*last);
  // A colour space that is not known is dropped here, and the names decide instead.
  const ImageColorSpace* cs = resolved != nullptr && resolved->known() ? resolved : nullptr;

  const bool sized = srcsize.first && srcsize.second;
  std::optional<uint64_t> expected;
  if (sized) {
    expected = cs != nullptr ? image::expected_image_len_resolved(*srcsize.first, *srcsize.second, bits, *cs)
                             : image::expected_image_len_uncapped(*srcsize.first, *srcsize.second, bits, colorspace);
  }
  uint64_t cap = image::kMaxImageBytes;
  bool too_large = false;
  if (expected) {
    // An RGB image of 100 by 50 at 8 bits expects 15000 bytes; a PNG predictor adds 50, so the cap
    // is 15050.
    const uint64_t with_rows =
        image::saturating_add(*expected, image::predictor_overhead(filters, *srcsize.second));
    cap = std::min(with_rows, image::kMaxImageBytes);
    too_large = *expected > image::kMaxImageBytes;
  }
  // The estimate alone rules out decoding, so the stored bytes are written undecoded.
  if (too_large && !last_passes_through) return write_and_return_filename(name, ".bin", stream.rawdata.span());

  // Stored JPEG, JPEG 2000 and JBIG2 data is its own size, not the pixels'.
  bool too_long = false;
  Result<Bytes> decoded =
      image::decode_stream_data_limited(stream, filters, last_passes_through ? image::kMaxImageBytes : cap, &too_long);
  if (!decoded.ok()) {
    // Only the size limit leads to another attempt; other failures end here without drawing a
    // number.
    if (!too_long) return std::move(decoded).error();
    // More data than the image holds (its colour space misread, say) is
    // written as it decodes, up to a bound that the declared size sets;
    // beyond that the stored bytes. Never dropped.
    const uint64_t bound = std::min(image::saturating_mul(cap, kMisfitFactor), image::kMaxImageBytes);
    // Decoding starts over from the stream, as the failed attempt returned no bytes. A cap of
    // 15050 gives a bound of 481600.
    Result<Bytes> whole = image::decode_stream_data_limited(stream, filters, bound);
    if (!whole.ok()) return write_and_return_filename(name, ".bin", stream.rawdata.span());
    return write_and_return_filename(name, ".bin", whole.value());
  }
  Bytes data = std::move(decoded).value();
  // These formats are handled before the size test below because writing them needs no width or
  // height.
  if (last != nullptr) {
    if (image::is_dct_decode(*last)) return write_and_return_filename(name, ".jpg", data);
    if (image::is_jpx_decode(*last)) return write_and_return_filename(name, ".jp2", data);
    if (image::is_jbig2_decode(*last)) {
      const Bytes file = VOSTREL_TRY(image::jbig2_file_bytes(filters, data));
      return write_and_return_filename(name, ".jb2", file);
    }
  }
  if (!sized || *srcsize.first < 1 || *srcsize.second < 1) return write_and_return_filename(name, ".bin", data);
  // This must come before the grey and RGB tests: the samples are table positions, not colours.
  if (cs != nullptr && cs->indexed)
    return write_indexed(name, std::move(data), *srcsize.first, *srcsize.second, bits, *cs);

  const bool gray = cs != nullptr ? cs->model == ImageColorSpace::Model::Gray
                                  : any_name(colorspace, image::is_device_gray_name);
  const bool rgb = cs != nullptr ? cs->model == ImageColorSpace::Model::Rgb
                                 : any_name(colorspace, image::is_device_rgb_name);
  BmpSaveArgs args;
  args.outdir = outdir_;
  args.name = std::string(name);
  args.width = *srcsize.first;
  args.height = *srcsize.second;
  // One-bit samples get the black-and-white palette whatever the colour space says.
  if (bits == 1) {
    args.bits = 1;
    args.bytes_per_pixel = 1;
  } else if (bits == 8 && gray) {
    args.bits = 8;
    args.bytes_per_pixel = 1;
  } else if (bits == 8 && rgb) {
    args.bits = 24;
    args.bytes_per_pixel = 3;
  } else {
    // Samples of 8 bits that are neither grey nor RGB, such as CMYK, and samples of other depths
    // are kept raw.
    return write_and_return_filename(name, ".bin", data);
  }
  args.data = std::move(data);
  return save_bmp(seq_, args);
}

Result<std::string> ImageWriter::write_indexed(std::string_view name, Bytes data, int32_t width, int32_t height,
                                               int32_t bits, const ImageColorSpace& cs) {
  const bool gray = cs.base_model == ImageColorSpace::Model::Gray && cs.base_components == 1;
  const bool rgb = cs.base_model == ImageColorSpace::Model::Rgb && cs.base_components == 3;
  // Rejecting other depths here also keeps 8 / ubits and the shift below within range.
  if ((!gray && !rgb) || (bits != 1 && bits != 2 && bits != 4 && bits != 8))
    return write_and_return_filename(name, ".bin", data);

  const uint64_t w = static_cast<uint64_t>(width);
  const uint64_t out_components = gray ? 1 : 3;
  const uint64_t row_len = (w * static_cast<uint64_t>(bits) + 7) / 8;
  // Rounds up so that a partly filled row counts: 5 pixels at 4 bits make rows of 3 bytes, and 7
  // bytes reach 3 rows if the height allows.
  const uint64_t rows = std::min<uint64_t>(static_cast<uint64_t>(height), (data.size() + row_len - 1) / row_len);
  // The samples, not the declared size, bound the bitmap.
  if (image::saturating_mul(image::saturating_mul(rows, w), out_components) > image::kMaxImageBytes)
    return write_and_return_filename(name, ".bin", data);

  const unsigned ubits = static_cast<unsigned>(bits);
  const unsigned mask = (1u << ubits) - 1;
  const ByteView lookup = cs.lookup;
  Bytes out;
  // Takes the smaller of the pixels wanted and the samples present, so a wide row over little data
  // reserves little.
  out.reserve(std::min(rows * w, data.size() * (8 / ubits)) * out_components);
  for (uint64_t y = 0; y < rows; ++y) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t bit = x * ubits;
      const uint64_t at = y * row_len + bit / 8;
      // Only the last row can run short, so stopping here leaves no gap between rows.
      if (at >= data.size()) break;
      // Samples are packed from the high bit down: at 4 bits, x = 3 starts at bit 12, the low half
      // of the row's second byte, and the shift is 0.
      const unsigned shift = 8 - ubits - static_cast<unsigned>(bit % 8);
      const uint64_t index = std::min<uint64_t>((data[at] >> shift) & mask, static_cast<uint64_t>(cs.hival));
      for (uint64_t c = 0; c < out_components; ++c) {
        // An RGB table holds three bytes per entry, so index 2 reads bytes 6 to 8.
        const uint64_t k = index * out_components + c;
        out.push_back(k < lookup.size() ? lookup[k] : 0);  // a short table gives black
      }
    }
  }
  BmpSaveArgs args;
  args.outdir = outdir_;
  args.name = std::string(name);
  args.width = width;
  // The declared height is passed on, and save_bmp cuts it to the rows that out reaches.
  args.height = height;
  args.bits = gray ? 8 : 24;
  args.bytes_per_pixel = static_cast<int32_t>(out_components);
  args.data = std::move(out);
  return save_bmp(seq_, args);
}

}  // namespace vostrel
