/*
 * Registers the utils group on the module: the helper functions first, then the plane type.
 */
#include "lib/groups.h"
#include "lib/module_registry.h"
#include "utils/py_plane.h"
#include "utils/utility_functions.h"

namespace vostrel::py_bind::utils {

void register_group(pybind11::module_& m) {
  register_utility_functions(m);
  register_plane(m);
}

}  // namespace vostrel::py_bind::utils
