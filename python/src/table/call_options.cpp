/*
 * Converts Python arguments into CallOptions, then copies those into the core's options record, so
 * a bad argument is reported before the core record exists.
 */
#include "table/call_options.h"

#include "lib/arg_convert.h"

namespace py = pybind11;

namespace vostrel::py_bind::table {

CallOptions convert_options(const py::object& password, const py::object& page_numbers,
                            const py::object& maxpages, const py::object& caching,
                            const py::object& laparams) {
  CallOptions o;
  // The order of these lines decides which error is raised when several arguments are bad.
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
  // Without layout parameters the core record keeps its own initial value.
  if (o.laparams) e.laparams = to_core_laparams(*o.laparams);
  return e;
}

}  // namespace vostrel::py_bind::table
