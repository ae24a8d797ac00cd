// ImageWriter: writes the images a page shows into a directory, one file per
// image, and gives each file's name. JPEG, JPEG 2000 and JBIG2 data keep
// their format (".jpg", ".jp2", ".jb2"); 1-bit, 8-bit grey and 8-bit RGB
// samples become ".bmp"; anything else is written decoded as ".bin".
// Decoding stops at the size the image should have (at most 256 MiB), so a
// small hostile stream cannot make the writer allocate without bound.
//
// Used by one thread at a time: the layout device holds it through the
// ImageExportSink seam, other callers behind a lock of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/base/image_export_sink.h"
#include "error/result.h"
#include "model/image_color_space.h"
#include "model/pdf_object.h"
#include "model/shared_bytes.h"

namespace vostrel {

class ImageWriter : public ImageExportSink {
 public:
  using SrcSize = std::pair<std::optional<int32_t>, std::optional<int32_t>>;

  // Creates `outdir` with every missing parent (mode 0777 before the process
  // mask; an existing directory is fine). PdfError::Io when that fails,
  // also when the path names something other than a directory.
  static Result<std::shared_ptr<ImageWriter>> create(std::filesystem::path outdir);

  // Writes one image and gives the file's name (without the directory).
  // `name` is the image's resource name, `srcsize` its Width and Height,
  // `bits` its BitsPerComponent, `colorspace` its colour-space names. A
  // failure leaves the counter advanced when a file name was drawn, and
  // possibly a partly written file.
  // With `resolved` (the colour space resolved against the document, when
  // known) it decides the components and the output instead of the names:
  // Indexed samples are expanded through the lookup table, and ICC-based
  // spaces of 1 or 3 components are written as grey or RGB. Decoded data
  // longer than the image should be is written as ".bin".
  Result<std::string> export_image(std::string_view name, const PDFStream& stream, SrcSize srcsize,
                                   int32_t bits, const std::vector<std::string>& colorspace,
                                   const ImageColorSpace* resolved) override;
  Result<std::string> export_image(std::string_view name, const PDFStream& stream, SrcSize srcsize,
                                   int32_t bits, const std::vector<std::string>& colorspace) {
    return export_image(name, stream, srcsize, bits, colorspace, nullptr);
  }

  // Writes `data` as "{name}_{n}{ext}" with the next number n.
  Result<std::string> write_and_return_filename(std::string_view name, std::string_view ext, ByteView data);

  const std::filesystem::path& outdir() const { return outdir_; }
  // Files written so far (failed writes count): the number of the last one.
  size_t seq() const { return seq_; }

 private:
  explicit ImageWriter(std::filesystem::path outdir) : outdir_(std::move(outdir)) {}

  // An Indexed image's samples through its lookup table, as a grey or RGB
  // bitmap; ".bin" of the samples when the base is neither.
  Result<std::string> write_indexed(std::string_view name, Bytes data, int32_t width, int32_t height,
                                    int32_t bits, const ImageColorSpace& cs);

  std::filesystem::path outdir_;
  size_t seq_ = 0;
};

}  // namespace vostrel
