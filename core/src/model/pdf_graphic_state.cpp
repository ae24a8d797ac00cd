/*
 * Starts stroking and non-stroking spaces as separate copies of the table's DeviceGray entry.
 */
#include "model/pdf_graphic_state.h"

namespace vostrel {

PDFGraphicState::PDFGraphicState() {
  const PDFColorSpace* gray = find_predefined_colorspace("DeviceGray");
  scs = *gray;
  ncs = *gray;
}

}  // namespace vostrel
