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

Result<std::shared_ptr<ImageWriter>> ImageWriter::create(std::filesystem::path outdir) {
  std::error_code ec;
  std::filesystem::create_directories(outdir, ec);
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
                                              int32_t bits, const std::vector<std::string>& colorspace) {
  const FilterList filters = image::get_filters(stream);
  const std::string* last = filters.empty() ? nullptr : &filters.back().name;
  const bool last_passes_through = last != nullptr && image::is_passthrough_format(*last);

  const bool sized = srcsize.first && srcsize.second;
  std::optional<uint64_t> expected;
  if (sized) expected = image::expected_image_len_uncapped(*srcsize.first, *srcsize.second, bits, colorspace);
  uint64_t cap = image::kMaxImageBytes;
  bool too_large = false;
  if (expected) {
    const uint64_t with_rows =
        image::saturating_add(*expected, image::predictor_overhead(filters, *srcsize.second));
    cap = std::min(with_rows, image::kMaxImageBytes);
    too_large = *expected > image::kMaxImageBytes;
  }
  if (too_large && !last_passes_through) return write_and_return_filename(name, ".bin", stream.rawdata.span());

  Bytes data = VOSTREL_TRY(image::decode_stream_data_limited(stream, filters, cap));
  if (last != nullptr) {
    if (image::is_dct_decode(*last)) return write_and_return_filename(name, ".jpg", data);
    if (image::is_jpx_decode(*last)) return write_and_return_filename(name, ".jp2", data);
    if (image::is_jbig2_decode(*last)) {
      const Bytes file = VOSTREL_TRY(image::jbig2_file_bytes(filters, data));
      return write_and_return_filename(name, ".jb2", file);
    }
  }
  if (!sized || *srcsize.first < 1 || *srcsize.second < 1) return write_and_return_filename(name, ".bin", data);

  BmpSaveArgs args;
  args.outdir = outdir_;
  args.name = std::string(name);
  args.width = *srcsize.first;
  args.height = *srcsize.second;
  if (bits == 1) {
    args.bits = 1;
    args.bytes_per_pixel = 1;
  } else if (bits == 8 && any_name(colorspace, image::is_device_gray_name)) {
    args.bits = 8;
    args.bytes_per_pixel = 1;
  } else if (bits == 8 && any_name(colorspace, image::is_device_rgb_name)) {
    args.bits = 24;
    args.bytes_per_pixel = 3;
  } else {
    return write_and_return_filename(name, ".bin", data);
  }
  args.data = std::move(data);
  return save_bmp(seq_, args);
}

}  // namespace vostrel
