// process_page and process_pages: layout of the pages of a document that
// Python already opened.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::table {

// The functions process_page and process_pages, in this order.
void register_page_processing(pybind11::module_& m);

}  // namespace vostrel::py_bind::table
