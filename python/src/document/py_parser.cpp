/*
 * Gives Python the tokenizer, the stack parser and the PDF object parser as classes that return
 * one (position, value) tuple per call. Construction reads the whole input and builds the core
 * parser over it. Each read then takes an ExclusiveUse, calls the core and converts the result,
 * while plain queries take a SharedUse. A syntax error moves the position past the failed token
 * before it is raised, so that a caller can catch it and read on.
 */
#include "document/py_parser.h"

#include <memory>
#include <string>
#include <utility>

#include "convert/companion.h"
#include "convert/pdf_to_py.h"
#include "document/pdf_input.h"
#include "lib/arg_convert.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"
#include "lib/path_arg.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// Raised while the parser is still held, so that Python code run by the
// exception's constructor cannot use the parser meanwhile.
[[noreturn]] void raise_ps_exception(const char* class_name, const std::string& msg) {
  // The finished instance is set together with its own type, so Python raises it as it is and runs
  // no constructor a second time.
  py::object exc = convert::ps_exception(class_name, msg);
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
  throw py::error_already_set();
}

// The tokenizer leaves its position on the failed token after some errors
// (an invalid number, an unterminated hex string): a caller that catches the
// error and reads on would meet it forever. Reading goes on one byte later.
void move_past_failed_token(PSBaseParser& base) {
  // With the failed token at 10 and the position still at 10, reading resumes at 11; a position
  // already at 12 is left alone.
  if (base.tell() <= base.token_pos()) base.set_pos(base.token_pos() + 1);
}

[[noreturn]] void raise_syntax_error(PSBaseParser& base, const PdfError& e) {
  move_past_failed_token(base);
  raise_ps_exception("PSSyntaxError", e.to_string());
}

ByteView view_of(const Bytes& b) { return ByteView(b.data(), b.size()); }

py::tuple positioned(size_t pos, py::object value) { return py::make_tuple(pos, std::move(value)); }

// The next token or object of the tokenizer or the stack parser.
template <class Core, class Next>
py::tuple next_item(py::handle self, Next next, PSBaseParser& (*base)(Core&)) {
  PyParser<Core>& p = initialized_value<PyParser<Core>>(self);
  ExclusiveUse use(p.use);
  auto r = next(p.parser);
  if (!r.ok()) raise_syntax_error(base(p.parser), r.error());
  // A result can be ok and still hold nothing: that is the end of the input, kept apart from a
  // syntax error.
  if (!r.value()) raise_ps_exception("PSEOF", "Unexpected EOF");
  auto& [pos, token] = *r.value();
  return positioned(pos, convert::pstoken_to_py(std::move(token)));
}

// These two give next_item the tokenizer whose position it corrects after an error: the parser
// itself, or the one inside the stack parser.
PSBaseParser& base_of(PSBaseParser& p) { return p; }
PSBaseParser& base_of_stack(PSStackParser& p) { return p.base(); }

template <class Core>
std::unique_ptr<PyParser<Core>> construct(py::object fp) {
  // `bytes` dies when this function returns, so the view is good only because the core parser
  // keeps its own copy. The path is dropped.
  auto [bytes, path] = document::read_bytes_and_path(fp);
  return std::make_unique<PyParser<Core>>(PyParser<Core>{Core::from_bytes(view_of(bytes)), {}});
}

std::unique_ptr<PyPDFParser> construct_pdf_parser(py::object fp) {
  auto [bytes, path] = document::read_bytes_and_path(fp);
  // The parser is built while `bytes` still holds the input; only afterwards is `bytes` moved into
  // the object for get_data.
  PDFParser parser = PDFParser::from_bytes(view_of(bytes));
  return std::make_unique<PyPDFParser>(PyPDFParser{std::move(bytes), std::move(path), std::move(parser), {}});
}

py::tuple pdf_nextobject(py::handle self) {
  PyPDFParser& p = initialized_value<PyPDFParser>(self);
  ExclusiveUse use(p.use);
  // Read before parsing, so the tuple reports where the parser stood when the call began, whereas
  // next_item reports the position the core returns with the token.
  const size_t pos = p.parser.tell();
  Result<PDFObject> obj = p.parser.parse_object();
  // The end of input is a syntax error here, never PSEOF.
  if (!obj.ok()) raise_syntax_error(p.parser.base(), obj.error());
  return positioned(pos, convert::pdf_object_to_py_simple(obj.value()));
}

}  // namespace

namespace document {

void register_parsers(py::module_& m) {
  // Without this pybind11 would put its own signatures into the docstrings; the part before "--"
  // is what Python shows as the signature.
  py::options options;
  options.disable_function_signatures();

  py::class_<PyPSBaseParser> base(m, "PSBaseParser", "PSBaseParser(fp)\n--\n\nPostScript base parser.");
  base.def(py::init(&construct<PSBaseParser>), py::arg("fp"), "__init__(self, fp)\n--\n\n");
  base.def(
      "nexttoken",
      [](py::handle self) {
        return next_item<PSBaseParser>(self, [](PSBaseParser& p) { return p.next_token(); }, &base_of);
      },
      "nexttoken(self)\n--\n\n");
  base.def(
      "tell",
      [](py::handle self) {
        PyPSBaseParser& p = initialized_value<PyPSBaseParser>(self);
        SharedUse use(p.use);
        return p.parser.tell();
      },
      "tell(self)\n--\n\n");
  base.def(
      "seek",
      [](py::handle self, py::object pos) {
        PyPSBaseParser& p = initialized_value<PyPSBaseParser>(self);
        // Converted before the use is taken, so an argument that is refused leaves the parser
        // untouched. The position is not compared with the input's length here.
        const size_t to = to_usize(pos, "pos");
        ExclusiveUse use(p.use);
        p.parser.set_pos(to);
      },
      py::arg("pos"), "seek(self, pos)\n--\n\n");
  add_name(m, "PSBaseParser", base);

  py::class_<PyPSStackParser> stack(m, "PSStackParser", "PSStackParser(fp)\n--\n\nPostScript stack parser.");
  stack.def(py::init(&construct<PSStackParser>), py::arg("fp"), "__init__(self, fp)\n--\n\n");
  stack.def(
      "nextobject",
      [](py::handle self) {
        return next_item<PSStackParser>(self, [](PSStackParser& p) { return p.next_object(); },
                                        &base_of_stack);
      },
      "nextobject(self)\n--\n\n");
  add_name(m, "PSStackParser", stack);

  py::class_<PyPDFParser> pdf(m, "PDFParser", "PDFParser(fp)\n--\n\nPDF object parser.");
  pdf.def(py::init(&construct_pdf_parser), py::arg("fp"), "__init__(self, fp)\n--\n\n");
  pdf.def(
      "get_data",
      [](py::handle self) {
        PyPDFParser& p = initialized_value<PyPDFParser>(self);
        SharedUse use(p.use);
        // Copies the whole input on each call.
        return py::bytes(reinterpret_cast<const char*>(p.data.data()), p.data.size());
      },
      "get_data(self)\n--\n\n");
  pdf.def(
      "get_path",
      [](py::handle self) -> py::object {
        PyPDFParser& p = initialized_value<PyPDFParser>(self);
        SharedUse use(p.use);
        if (!p.path) return py::none();
        return path_to_py(*p.path);
      },
      "get_path(self)\n--\n\n");
  pdf.def("nextobject", &pdf_nextobject, "nextobject(self)\n--\n\n");
  add_name(m, "PDFParser", pdf);
}

}  // namespace document

}  // namespace vostrel::py_bind
