// The Python page object (_vostrel.LTPage) of a laid-out core page.
#pragma once

#include <pybind11/pybind11.h>

#include "layout/types/lt_item.h"

namespace vostrel::py_bind::stream {

pybind11::object page_object(LTPage page);

}  // namespace vostrel::py_bind::stream
