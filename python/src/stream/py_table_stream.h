// _vostrel.PyTableStream, the blocking iterator over a core table stream,
// and extract_tables_stream_from_document, which starts one. Each __next__
// waits for the next page's tables with the interpreter lock released, the
// object held in exclusive use meanwhile.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::stream {

// Adds the class PyTableStream, then extract_tables_stream_from_document.
void register_table_stream(pybind11::module_& m);

}  // namespace vostrel::py_bind::stream
