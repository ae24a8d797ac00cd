// The tables of a page as Python data: a list of tables, each a list of rows
// top to bottom, each row a list of cells: str, or None where the row has no
// cell in that column.
#pragma once

#include <pybind11/pybind11.h>

#include "layout/table/page_tables.h"

namespace vostrel::py_bind::table {

pybind11::list page_tables_to_py(const PageTables& tables);

}  // namespace vostrel::py_bind::table
