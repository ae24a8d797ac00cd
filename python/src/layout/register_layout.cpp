#include "layout/converters/py_converters.h"
#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::layout {

void register_group(pybind11::module_& m) {
  register_converter_classes(m);
}

}  // namespace vostrel::py_bind::layout
