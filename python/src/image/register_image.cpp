/*
 * Passes the image group's registration on to the function that binds ImageWriter.
 */
#include "image/py_image_writer.h"
#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::image {

void register_image_writer(pybind11::module_& m) { register_py_image_writer(m); }

}  // namespace vostrel::py_bind::image
