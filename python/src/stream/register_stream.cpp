/*
 * Adds the asynchronous page stream to the module first, then the blocking table stream.
 */
#include "lib/groups.h"
#include "lib/module_registry.h"
#include "stream/async_page_stream.h"
#include "stream/py_table_stream.h"

namespace vostrel::py_bind::stream {

void register_group(pybind11::module_& m) {
  register_async_page_stream(m);
  register_table_stream(m);
}

}  // namespace vostrel::py_bind::stream
