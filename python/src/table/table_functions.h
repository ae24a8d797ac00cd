// The one-call table functions: extract_tables_from_document,
// _extract_tables_core and _extract_tables_from_page_objects.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::table {

// Adds the three functions, in that order.
void register_table_functions(pybind11::module_& m);

}  // namespace vostrel::py_bind::table
