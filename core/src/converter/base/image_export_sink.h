// Seam through which the layout device exports the images it records. The
// image writer attaches here; without one, images are only recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/result.h"
#include "model/image_color_space.h"
#include "model/pdf_object.h"

namespace vostrel {

class ImageExportSink {
 public:
  virtual ~ImageExportSink() = default;

  // Writes the image and gives the written file's name. The device ignores
  // the outcome either way. `resolved`, when given, is the image's colour
  // space resolved against its document; otherwise only the names count.
  virtual Result<std::string> export_image(
      std::string_view name, const PDFStream& stream,
      std::pair<std::optional<int32_t>, std::optional<int32_t>> srcsize, int32_t bits,
      const std::vector<std::string>& colorspace, const ImageColorSpace* resolved) = 0;
};

}  // namespace vostrel
