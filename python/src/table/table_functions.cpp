/*
 * Offers table extraction to Python at three levels: a whole document, one page of a document, and
 * page objects the caller already has. Each function first turns its Python arguments into C++
 * values, then runs the core, then converts the tables back into Python lists. The two that take a
 * document release the interpreter lock around the core call and raise its failure once the lock
 * is held again. The one that takes page objects keeps the lock throughout and works in a local
 * arena.
 */
#include "table/table_functions.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "api/extract_options.h"
#include "api/table_extraction.h"
#include "arena/page_arena.h"
#include "document/core_document.h"
#include "layout/table/table_finder.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/module_function.h"
#include "params/py_laparams.h"
#include "params/table_params.h"
#include "table/page_objects.h"
#include "table/page_tables_py.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

namespace {

// Shared by the two functions that take a document, so their failures read the same.
constexpr const char* kTablesFailed = "Failed to extract tables: ";

// Default options, with the caller's layout parameters when given.
ExtractOptions options_with(const std::optional<PyLAParams>& laparams) {
  // Starts from the core's defaults, so leaving out laparams keeps whatever layout parameters
  // those contain.
  ExtractOptions options = ExtractOptions::make_default();
  if (laparams) options.laparams = to_core_laparams(*laparams);
  return options;
}

// Returns one entry per page result, in the order the core gives them.
py::list extract_tables_from_document(py::object doc_arg, py::object geometries, py::object table_settings,
                                      py::object laparams_arg) {
  PDFDocument::Ptr doc = document::core_document_arg(doc_arg, "doc");
  const std::optional<PyLAParams> laparams =
      is_absent(laparams_arg) ? std::nullopt : laparams_from_arg(laparams_arg, "laparams");

  // The order of conversion decides which error is seen: with bad settings and bad geometries, the
  // settings are reported.
  const TableSettings settings = params::parse_table_settings(table_settings);
  ExtractOptions options = options_with(laparams);
  const std::vector<PageGeometry> geoms = params::parse_page_geometries(geometries);

  // Empty until the core call fills it, which lets it be declared outside the block and read after
  // the lock is back.
  std::optional<Result<std::vector<PageTables>>> r;
  {
    // Everything the core needs is a C++ value by now. The settings and geometries are locals of
    // this function, so they outlive the call.
    py::gil_scoped_release release;
    r.emplace(high_level::extract_tables_with_document_geometries(*doc, std::move(options), settings, geoms));
    // Drops this reference while the lock is still released, so any teardown it causes does not
    // block Python threads.
    doc.reset();
  }
  if (!r->ok()) raise_value_error(kTablesFailed, r->error());
  const std::vector<PageTables>& pages = r->value();
  // A list made with a size starts with empty slots, so the loop has to fill every one before the
  // list is handed out. With no pages the result is an empty list.
  py::list out(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) out[i] = page_tables_to_py(pages[i]);
  return out;
}

// One page's counterpart of extract_tables_from_document: the geometry comes as separate arguments
// and is put together here, and the result is that page's tables without an outer list of pages.
py::list extract_tables_core(py::object doc_arg, py::object page_index_arg, py::object page_bbox_arg,
                             py::object mediabox_arg, py::object initial_doctop_arg, py::object table_settings,
                             py::object laparams_arg, py::object force_crop_arg) {
  PDFDocument::Ptr doc = document::core_document_arg(doc_arg, "doc");
  const size_t page_index = to_usize(page_index_arg, "page_index");
  const std::array<double, 4> page_bbox = to_double_tuple<4>(page_bbox_arg, "page_bbox");
  const std::array<double, 4> mediabox = to_double_tuple<4>(mediabox_arg, "mediabox");
  // An absent offset counts as 0.0, the default shown in the Python signature.
  const double initial_doctop = is_absent(initial_doctop_arg) ? 0.0 : to_double(initial_doctop_arg, "initial_doctop");
  const std::optional<PyLAParams> laparams =
      is_absent(laparams_arg) ? std::nullopt : laparams_from_arg(laparams_arg, "laparams");
  const bool force_crop = is_absent(force_crop_arg) ? false : to_strict_bool(force_crop_arg, "force_crop");

  const TableSettings settings = params::parse_table_settings(table_settings);
  ExtractOptions options = options_with(laparams);
  // Built from values already converted, so argument type errors come before this step.
  const PageGeometry geometry = params::make_page_geometry(page_bbox, mediabox, initial_doctop, force_crop);

  std::optional<Result<PageTables>> r;
  {
    py::gil_scoped_release release;
    // page_index goes to the core unchecked against the page count; to_usize has dealt with its
    // type alone.
    r.emplace(high_level::extract_tables_for_page_indexed(*doc, page_index, geometry, std::move(options), settings));
    doc.reset();
  }
  if (!r->ok()) raise_value_error(kTablesFailed, r->error());
  return page_tables_to_py(r->value());
}

// Takes no document and no laparams, since the characters and edges come from the caller's
// objects. The core call returns its tables directly, so there is no result to test for failure.
py::list extract_tables_from_page_objects(py::object objects, py::object page_bbox_arg, py::object mediabox_arg,
                                          py::object initial_doctop_arg, py::object table_settings,
                                          py::object force_crop_arg) {
  const double initial_doctop = is_absent(initial_doctop_arg) ? 0.0 : to_double(initial_doctop_arg, "initial_doctop");
  const bool force_crop = is_absent(force_crop_arg) ? false : to_strict_bool(force_crop_arg, "force_crop");

  const TableSettings settings = params::parse_table_settings(table_settings);
  const std::array<double, 4> page_bbox = params::parse_bbox(page_bbox_arg, "page_bbox");
  const std::array<double, 4> mediabox = params::parse_bbox(mediabox_arg, "mediabox");
  // Shared by the reading and the finding step. It is declared before page and tables, so it is
  // destroyed after both; keep that order.
  PageArena arena;
  // The same initial_doctop goes into the objects here and into the geometry below, so both use
  // one vertical offset.
  PageObjects page = read_page_objects(objects, initial_doctop, arena);
  const PageGeometry geometry = params::make_page_geometry(page_bbox, mediabox, initial_doctop, force_crop);
  // Moves the characters and edges out, so page must not be used after this call.
  const PageTables tables =
      finder::extract_tables_from_objects(std::move(page.chars), std::move(page.edges), geometry, settings, arena);
  return page_tables_to_py(tables);
}

}  // namespace

// The names with a leading underscore are registered like the public one. Defaults such as 0.0 and
// False appear here as text, while the functions above apply them when they meet absent(), so the
// two must be kept in step.
void register_table_functions(py::module_& m) {
  def_function(m, "extract_tables_from_document", &extract_tables_from_document,
               "extract_tables_from_document(doc, geometries, table_settings=None, laparams=None)",
               "Extract tables from a document using per-page geometry.", py::arg("doc"), py::arg("geometries"),
               py::arg("table_settings") = absent(), py::arg("laparams") = absent());
  def_function(m, "_extract_tables_core", &extract_tables_core,
               "_extract_tables_core(doc, page_index, page_bbox, mediabox, initial_doctop=0.0, "
               "table_settings=None, laparams=None, force_crop=False)",
               "Extract the tables of one page with the core table extraction.", py::arg("doc"),
               py::arg("page_index"), py::arg("page_bbox"), py::arg("mediabox"),
               py::arg("initial_doctop") = absent(), py::arg("table_settings") = absent(),
               py::arg("laparams") = absent(), py::arg("force_crop") = absent());
  def_function(m, "_extract_tables_from_page_objects", &extract_tables_from_page_objects,
               "_extract_tables_from_page_objects(objects, page_bbox, mediabox, initial_doctop=0.0, "
               "table_settings=None, force_crop=False)",
               "Extract tables from page objects.", py::arg("objects"), py::arg("page_bbox"), py::arg("mediabox"),
               py::arg("initial_doctop") = absent(), py::arg("table_settings") = absent(),
               py::arg("force_crop") = absent());
}

}  // namespace vostrel::py_bind::table
