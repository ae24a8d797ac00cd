// The layout group: the page and item classes, the converters and the tag
// extractor, in the order of __all__.
#include "layout/item_objects.h"
#include "layout/layout_classes.h"
#include "layout/converters/py_converters.h"
#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::layout {

void register_group(pybind11::module_& m) {
  register_page_class(m);
  register_item_classes(m);
  register_path_classes(m);
  register_anno_class(m);
  register_converter_classes(m);
  use_direct_deallocs();
}

}  // namespace vostrel::py_bind::layout
