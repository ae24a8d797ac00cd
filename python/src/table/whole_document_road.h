// The road that the whole-document functions share (text and layout pages,
// from bytes or a path): their trailing options converted in parameter order,
// the options record, and opening the document with the interpreter lock held.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/extract_options.h"
#include "document/pdf_document.h"
#include "document/pdf_input.h"
#include "params/py_laparams.h"

namespace vostrel::py_bind::table {

// password, page_numbers, maxpages, caching and laparams as converted.
struct CallOptions {
  std::string password;
  std::optional<std::vector<size_t>> page_numbers;
  size_t maxpages = 0;
  bool caching = true;
  std::optional<PyLAParams> laparams;
};

// Absent arguments keep their defaults; errors name the parameter.
CallOptions convert_options(const pybind11::object& password, const pybind11::object& page_numbers,
                            const pybind11::object& maxpages, const pybind11::object& caching,
                            const pybind11::object& laparams);

// The core record; layout parameters the core refuses raise ValueError.
ExtractOptions core_options(const CallOptions& o);

// Opens bytes taken from Python; ValueError "Failed to parse PDF: ...".
PDFDocument::Ptr open_from_input(PdfInput input, const std::string& password, bool caching);

// Maps and opens a file; ValueError "Failed to open PDF: ", "Failed to mmap
// PDF: " or "Failed to parse PDF: ".
PDFDocument::Ptr open_from_path(const std::string& path, const std::string& password, bool caching);

}  // namespace vostrel::py_bind::table
