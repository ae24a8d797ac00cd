/*
 * Runs a core table stream behind a Python iterator that blocks on each step. The starting
 * function converts its arguments, starts the core stream under the exit gate's cancel token and
 * wraps it in a CheckedStream, which sits in a mutex-guarded slot of the Python object. Each
 * __next__ takes the stream out of the slot, waits on it without the interpreter lock, puts it
 * back and only then turns the result into Python data or an exception.
 */
#include "stream/py_table_stream.h"

#include <optional>
#include <utility>
#include <vector>

#include "api/stream.h"
#include "api/table_stream.h"
#include "document/core_document.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"
#include "lib/exit_gate.h"
#include "lib/instance_value.h"
#include "lib/module_function.h"
#include "lib/module_registry.h"
#include "lib/poisonable_mutex.h"
#include "lib/released_lock.h"
#include "lib/use_counter.h"
#include "params/table_params.h"
#include "stream/checked_stream.h"
#include "table/call_options.h"
#include "table/page_tables_py.h"

namespace py = pybind11;

namespace vostrel::py_bind::stream {

namespace {

constexpr const char* kTablesFailed = "Failed to extract tables: ";

using CoreTables = CheckedStream<TableStream>;

struct PyTableStream {
  explicit PyTableStream(TableStream s) : stream(std::optional<CoreTables>(CoreTables(std::move(s)))) {}

  // Out of its slot only while a __next__ waits for it, with the
  // interpreter lock released; never locked across that release.
  PoisonableMutex<std::optional<CoreTables>> stream;
  // Claimed exclusively by __next__ and shared by __iter__, for the length of each call.
  UseCounter use;
};

[[noreturn]] void raise_poisoned() { throw py::value_error("table stream lock poisoned"); }

// The stream goes back into its slot before the item is judged, so an end or an error leaves the
// object usable: the next call reaches CheckedStream, which remembers that it is over, and
// StopIteration follows.
py::object table_stream_next(py::handle self) {
  PyTableStream& s = initialized_value<PyTableStream>(self);
  ExclusiveUse use(s.use);
  std::optional<CoreTables> core;
  {
    auto slot = s.stream.lock();
    if (slot.broken()) raise_poisoned();
    if (!*slot) throw py::value_error("table stream closed");
    core = std::move(*slot);
    // A moved-from optional still counts as holding a value; the reset is what makes the slot read
    // as empty.
    slot->reset();
  }
  std::optional<Result<std::pair<size_t, PageTables>>> item;
  {
    // Other Python threads run during the wait. The slot's mutex was released with the block
    // above, so none of them can block on it while holding the interpreter lock this thread needs
    // to return.
    ReleasedLock release;
    item = core->next();
  }
  {
    auto slot = s.stream.lock();
    if (slot.broken()) {
      core.reset();
      raise_poisoned();
    }
    slot->reset();
    *slot = std::move(core);
  }
  // No item means the end. An error item, including the one CheckedStream makes for a missing
  // page, is raised instead of returned.
  if (!item) throw py::stop_iteration();
  if (!item->ok()) raise_value_error(kTablesFailed, item->error());
  auto& [index, tables] = item->value();
  return py::make_tuple(index, table::page_tables_to_py(tables));
}

py::object extract_tables_stream_from_document(py::object doc_arg, py::object geometries, py::object table_settings,
                                               py::object laparams, py::object page_numbers, py::object maxpages,
                                               py::object caching) {
  PDFDocument::Ptr doc = document::core_document_arg(doc_arg, "doc");
  // The document is already open, so the password is passed as absent and stays empty.
  const table::CallOptions o = table::convert_options(absent(), page_numbers, maxpages, caching, laparams);

  TableSettings settings = params::parse_table_settings(table_settings);
  std::vector<PageGeometry> geoms = params::parse_page_geometries(geometries);
  ExtractOptions options = table::core_options(o);
  // The stream's workers stop at interpreter exit too.
  const std::shared_ptr<const CancelToken> parent = ExitGate::work_parent();
  // The scope is given a bare pointer, so parent is declared first and outlives it. It has to be
  // in place before the stream is started below.
  CancelScope scope(parent.get());
  Result<TableStream> r = ::vostrel::stream::extract_tables_stream_from_doc_with_geometries(
      std::move(doc), std::move(options), std::move(settings), std::move(geoms));
  if (!r.ok()) raise_value_error(kTablesFailed, r.error());
  return py::cast(new PyTableStream(std::move(r).value()), py::return_value_policy::take_ownership);
}

}  // namespace

void register_table_stream(py::module_& m) {
  // No __init__ is bound: a working instance comes from extract_tables_stream_from_document, which
  // hands ownership to Python.
  py::class_<PyTableStream> cls(m, "PyTableStream", "");
  // Returns the same object with a new reference, so a second loop continues where the first
  // stopped.
  cls.def("__iter__", [](py::handle self) {
    PyTableStream& s = initialized_value<PyTableStream>(self);
    SharedUse use(s.use);
    return py::reinterpret_borrow<py::object>(self);
  });
  cls.def("__next__", &table_stream_next);
  // py::class_ set the attribute; add_name puts it in __all__ at its place.
  add_name(m, "PyTableStream", cls);

  // absent() marks an argument that was not given; the defaults shown in the signature text are
  // the ones CallOptions starts with.
  def_function(m, "extract_tables_stream_from_document", &extract_tables_stream_from_document,
               "extract_tables_stream_from_document(doc, geometries, table_settings=None, laparams=None, "
               "page_numbers=None, maxpages=0, caching=True)",
               "Extract tables as a blocking stream from an existing PDFDocument.", py::arg("doc"),
               py::arg("geometries"), py::arg("table_settings") = absent(), py::arg("laparams") = absent(),
               py::arg("page_numbers") = absent(), py::arg("maxpages") = absent(), py::arg("caching") = absent());
}

}  // namespace vostrel::py_bind::stream
