// The document group, in __all__ order: classes, then functions, then
// constants. Names of the group not listed here are added at their places by
// the code that builds them.
#include "document/py_pdf_stream.h"
#include "document/py_ps_name.h"
#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::document {

void register_group(pybind11::module_& m) {
  register_ps_name_classes(m);
  register_pdf_stream(m);
  register_ps_name_functions(m);
  register_keyword_constants(m);
}

}  // namespace vostrel::py_bind::document
