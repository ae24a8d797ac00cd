// The document group, in __all__ order: classes, then functions, then
// constants.
#include "document/document_functions.h"
#include "document/py_number_tree.h"
#include "document/py_parser.h"
#include "document/py_pdf_document.h"
#include "document/py_pdf_page.h"
#include "document/py_pdf_stream.h"
#include "document/py_ps_name.h"
#include "document/py_resource_manager.h"
#include "lib/groups.h"
#include "lib/module_registry.h"

namespace vostrel::py_bind::document {

void register_group(pybind11::module_& m) {
  register_resource_manager(m);
  register_ps_name_classes(m);
  register_parsers(m);
  register_pdf_document(m);
  register_pdf_stream(m);
  register_pdf_page(m);
  register_number_tree(m);
  // Kept apart from register_ps_name_classes because functions come after the classes in the order
  // kept here.
  register_ps_name_functions(m);
  register_document_functions(m);
  register_document_constants(m);
  // Creates PSKeyword objects at once, so it must follow register_ps_name_classes: pybind11 cannot
  // wrap a value whose class is not yet registered.
  register_keyword_constants(m);
}

}  // namespace vostrel::py_bind::document
