/*
 * Carries a whole-document call from its Python arguments to an open document. The trailing
 * options become a CallOptions, which is copied into the core's own record, and its password and
 * caching flag also go to whichever opener fits the source. Both openers return the document or
 * raise the parse error.
 */
#include "table/whole_document_road.h"

#include <utility>

#include "document/mapped_file.h"
#include "document/pdf_path.h"
#include "lib/arg_convert.h"
#include "lib/errors.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

CallOptions convert_options(const py::object& password, const py::object& page_numbers,
                            const py::object& maxpages, const py::object& caching,
                            const py::object& laparams) {
  CallOptions o;
  // Conversion stops at the first bad argument: if maxpages and laparams are both wrong, the
  // maxpages error is raised.
  if (!is_absent(password)) o.password = to_str(password, "password");
  if (!is_absent(page_numbers)) o.page_numbers = to_optional_usize_list(page_numbers, "page_numbers");
  if (!is_absent(maxpages)) o.maxpages = to_usize(maxpages, "maxpages");
  if (!is_absent(caching)) o.caching = to_strict_bool(caching, "caching");
  if (!is_absent(laparams)) o.laparams = laparams_from_arg(laparams, "laparams");
  return o;
}

ExtractOptions core_options(const CallOptions& o) {
  ExtractOptions e;
  e.password = o.password;
  e.page_numbers = o.page_numbers;
  e.maxpages = o.maxpages;
  e.caching = o.caching;
  // Without laparams the record keeps the value it was constructed with.
  if (o.laparams) e.laparams = to_core_laparams(*o.laparams);
  return e;
}

PDFDocument::Ptr open_from_input(PdfInput input, const std::string& password, bool caching) {
  const size_t capacity = cache_capacity(caching);
  // Shared bytes sit in slot 0 and owned bytes in slot 1, so the test has to match the slot read.
  // Either way the input is moved from.
  auto doc = input.is_shared()
                 ? PDFDocument::new_from_bytes_with_cache(std::get<0>(std::move(input.bytes)),
                                                          password, capacity)
                 : PDFDocument::new_with_cache_inner(
                       PdfBytes::owned(std::get<1>(std::move(input.bytes))), password, capacity);
  if (!doc.ok()) raise_value_error("Failed to parse PDF: ", doc.error());
  return std::move(doc).value();
}

PDFDocument::Ptr open_from_path(const std::string& path, const std::string& password,
                                bool caching) {
  auto map = document::map_pdf_file(path);
  // The document takes over the mapping, so the file's bytes stay mapped without help from the
  // caller.
  auto doc = PDFDocument::new_from_mmap_with_cache(std::move(map), password, cache_capacity(caching));
  if (!doc.ok()) raise_value_error("Failed to parse PDF: ", doc.error());
  return std::move(doc).value();
}

}  // namespace vostrel::py_bind::table
