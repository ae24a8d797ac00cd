#include "stream/page_object.h"

namespace py = pybind11;

namespace vostrel::py_bind::stream {

// TEMPORARY until the layout classes land: the page id stands for the page.
py::object page_object(LTPage page) { return py::int_(page.pageid); }

}  // namespace vostrel::py_bind::stream
