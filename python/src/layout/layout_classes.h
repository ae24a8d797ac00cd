// The class registrations of the layout group, called by register_group in
// the group's order. Each adds its names with add_name.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::layout {

// LTPage (the iterator class is made too, but not added to the module).
void register_page_class(pybind11::module_& m);
// LTChar, LTTextLineHorizontal, LTTextLineVertical, LTTextBoxHorizontal,
// LTTextBoxVertical, LTImage, LTFigure.
void register_item_classes(pybind11::module_& m);
// LTRect, LTLine, LTCurve.
void register_path_classes(pybind11::module_& m);
void register_anno_class(pybind11::module_& m);

}  // namespace vostrel::py_bind::layout
