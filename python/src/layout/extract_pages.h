// extract_pages, extract_pages_from_path, extract_pages_with_images and
// extract_pages_with_images_from_path: the layout pages of a whole document
// as a list of _vostrel.LTPage, on the road of the text functions.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::layout {

// Adds the four functions, in this order (places 3 to 6 of the table group).
void register_page_functions(pybind11::module_& m);

}  // namespace vostrel::py_bind::layout
