// PDFGraphicState: line style and colours, saved and restored whole by q/Q.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/color.h"
#include "model/pdf_color_space.h"

namespace vostrel {

struct PDFGraphicState {
  double linewidth = 0.0;
  std::optional<int32_t> linecap;
  std::optional<int32_t> linejoin;
  std::optional<double> miterlimit;
  std::optional<std::pair<std::vector<double>, double>> dash;
  std::optional<std::string> intent;
  std::optional<double> flatness;
  Color scolor;
  PDFColorSpace scs;
  Color ncolor;
  PDFColorSpace ncs;

  // Gray 0 colours in DeviceGray, every optional field absent.
  PDFGraphicState();
  // An independent deep copy.
  PDFGraphicState copy() const { return *this; }
};

}  // namespace vostrel
