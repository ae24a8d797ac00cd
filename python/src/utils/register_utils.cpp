#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::utils {

void register_group(pybind11::module_& /*m*/) {}

}  // namespace vostrel::py_bind::utils
