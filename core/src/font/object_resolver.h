// ObjectResolver: a caller's way to follow an indirect reference (the font
// layer never opens documents itself). Answers null for nothing.
#pragma once

#include <functional>

#include "model/pdf_object.h"

namespace vostrel {

using ObjectResolver = std::function<PDFObjectPtr(const PDFObjRef&)>;

}  // namespace vostrel
