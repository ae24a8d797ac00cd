// The asynchronous page stream: extract_pages_async and
// extract_pages_async_from_document return an AsyncPageStream whose
// __anext__ awaits the next laid-out page, in page order. A feeder thread per
// stream moves the core page stream's results into an asynchronous channel
// of 50; each __anext__ takes one result out of it on the runtime.
// Also async_runtime_poc, a probe of the runtime bridge.
#pragma once

#include <pybind11/pybind11.h>

namespace vostrel::py_bind::stream {

// Adds async_runtime_poc, extract_pages_async and
// extract_pages_async_from_document, in that order (the AsyncPageStream
// class is made but not added).
void register_async_page_stream(pybind11::module_& m);

}  // namespace vostrel::py_bind::stream
