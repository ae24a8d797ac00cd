// _vostrel.PSBaseParser, PSStackParser and PDFParser: the core's tokenizer,
// stack parser and PDF object parser over a whole input held in memory, one
// token or object per call. The end of input and syntax errors raise the
// companion package's PSEOF and PSSyntaxError (ValueError without it).
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "lib/use_counter.h"
#include "model/shared_bytes.h"
#include "parser/pdf_parser.h"
#include "parser/ps_base_parser.h"
#include "parser/ps_stack_parser.h"

namespace vostrel::py_bind {

// The tokenizer and the stack parser: each owns its copy of the input.
template <class Core>
struct PyParser {
  Core parser;
  UseCounter use;
};
using PyPSBaseParser = PyParser<PSBaseParser>;
using PyPSStackParser = PyParser<PSStackParser>;

struct PyPDFParser {
  Bytes data;                       // the whole input, for get_data
  std::optional<std::string> path;  // the file it came from, if any
  PDFParser parser;                 // over its own copy
  UseCounter use;
};

namespace document {

// The classes PSBaseParser, PSStackParser and PDFParser, in that order.
void register_parsers(pybind11::module_& m);

}  // namespace document

}  // namespace vostrel::py_bind
