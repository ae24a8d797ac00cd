/*
 * Copies a page's tables into nested Python lists, keeping the order of tables, rows and cells.
 */
#include "table/page_tables_py.h"

#include "convert/py_text.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

py::list page_tables_to_py(const PageTables& tables) {
  // The list starts at full length with unset slots, so every index must be filled before Python
  // code sees it.
  py::list out(tables.size());
  for (size_t t = 0; t < tables.size(); ++t) {
    const TableRows& rows = tables[t];
    py::list table(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      py::list row(rows[r].size());
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const auto& cell = rows[r][c];
        row[c] = cell ? py::object(convert::utf8_lossy_str(*cell)) : py::object(py::none());
      }
      table[r] = std::move(row);
    }
    out[t] = std::move(table);
  }
  return out;
}

}  // namespace vostrel::py_bind::table
