/*
 * Builds the Python converter classes on one template that pairs a core converter with a use
 * counter. A constructor converts its arguments, builds the core converter over a writer for the
 * Python file object and checks for an interrupt. After that, pages are handed over one at a time
 * and a closing call ends the output. Each of these calls holds the object in exclusive use and
 * finishes with the writer's end_call, where an interrupt kept during the writing reaches Python.
 * Registration also adds the separate tag extractor class.
 */
#include "layout/converters/py_converters.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "convert/py_to_pdf.h"
#include "converter/html/html_color_map.h"
#include "layout/converters/py_tag_extractor.h"
#include "layout/py_lt_item.h"
#include "lib/arg_convert.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"
#include "params/py_laparams.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

// The arguments every converter takes, converted in parameter order.
struct CommonArgs {
  // These defaults must agree with the signature texts further down, because the default bound on
  // the Python side is only a marker for an omitted argument.
  std::string codec = "utf-8";
  int32_t pageno = 1;
  std::optional<PyLAParams> laparams;
};

// An omitted argument keeps the member's default. The fixed order decides which error is raised
// when several arguments are bad. A laparams of None is not an omitted one and still goes through
// laparams_from_arg.
CommonArgs common_args(const py::handle& codec, const py::handle& pageno,
                       const py::handle& laparams) {
  CommonArgs a;
  if (!is_absent(codec)) a.codec = to_str(codec, "codec");
  if (!is_absent(pageno)) a.pageno = to_int<int32_t>(pageno, "pageno");
  if (!is_absent(laparams)) a.laparams = laparams_from_arg(laparams, "laparams");
  return a;
}

// Checked after every argument is converted and before anything is written.
std::optional<LAParams> core_laparams(const CommonArgs& a) {
  // Without a value the core converter gets no layout parameters at all, rather than a default
  // set.
  if (!a.laparams) return std::nullopt;
  return to_core_laparams(*a.laparams);
}

// The fallback covers only an omitted argument; whatever is given, None included, has to pass the
// strict conversion under its parameter name.
bool flag_arg(const py::handle& h, const char* name, bool fallback) {
  return is_absent(h) ? fallback : to_strict_bool(h, name);
}

// The core page a converter reads: the one the LTPage holds, shared. It is
// never changed once made, and item objects are copies of it, so what Python
// did to item objects never reaches the output.
std::shared_ptr<const LTPage> converter_page_of(const py::handle& ltpage) {
  const PyLTPage* page = constructed_value<PyLTPage>(ltpage);
  if (page == nullptr) {
    PyErr_SetString(PyExc_TypeError, ("'" + std::string(Py_TYPE(ltpage.ptr())->tp_name) +
                                      "' object cannot be converted to 'LTPage'")
                                         .c_str());
    raise_arg_error("ltpage");
  }
  // Shared use lasts only while the pointer is copied; afterwards the returned pointer keeps the
  // page alive by itself. The cast is needed because taking a use changes the counter inside an
  // object that is held here as const.
  SharedUse use(const_cast<PyLTPage*>(page)->use);
  return page->core_page();
}

// Closing a text converter means flushing it. Being an ordinary function, this overload is
// preferred to the template below, which serves the other core converters.
void finish(TextConverter<PyWriter>& c) {
  c.flush();
}
template <class Core>
void finish(Core& c) {
  c.close();
}

// Makes the class with the two members that the converters share; the caller still has to add its
// __init__ and register the name.
template <class Converter>
py::class_<Converter> converter_class(py::module_& m, const char* name, const char* doc) {
  // The writer holds a Python file object that may refer back to the converter, so the type takes
  // part in garbage collection; otherwise such a cycle would never be freed.
  py::class_<Converter> cls(m, name, doc, py::is_final(),
                            gc_type_setup<Converter, WriterRefs<Converter>>());
  cls.def(
      "_receive_layout",
      [](py::handle self, py::handle ltpage) {
        Converter& c = initialized_value<Converter>(self);
        // Taken before the page is looked up and held to the end. Writing runs the file object's
        // Python code, which could otherwise call into this converter while the core is halfway
        // through a page.
        ExclusiveUse use(c.use);
        const std::shared_ptr<const LTPage> page = converter_page_of(ltpage);
        c.converter.receive_layout(*page);
        c.writer().end_call();
      },
      py::arg("ltpage"), "_receive_layout($self, ltpage)\n--\n\n");
  cls.def(
      "close",
      [](py::handle self) {
        Converter& c = initialized_value<Converter>(self);
        ExclusiveUse use(c.use);
        // Picks flush or close by the type of the core converter.
        finish(c.converter);
        c.writer().end_call();
      },
      "close($self)\n--\n\n");
  return cls;
}

// A constructor's object, once the header is out: an interrupt of the file
// object during the header ends the construction.
template <class Converter>
std::unique_ptr<Converter> finished(std::unique_ptr<Converter> c) {
  // The converter is owned by this function, so when end_call throws it is destroyed and Python
  // receives no object.
  c->writer().end_call();
  return c;
}

// All arguments are converted before the writer takes over outfp, so a bad one fails with nothing
// written. rsrcmgr and imagewriter are accepted but have no effect.
std::unique_ptr<PyTextConverter> new_text_converter(py::handle /*rsrcmgr*/, py::object outfp,
                                                    py::handle codec, py::handle pageno,
                                                    py::handle laparams, py::handle showpageno,
                                                    py::handle /*imagewriter*/) {
  CommonArgs a = common_args(codec, pageno, laparams);
  const bool show = flag_arg(showpageno, "showpageno", false);
  std::optional<LAParams> la = core_laparams(a);
  // The empty braces are the use counter, which starts fresh with each object.
  return finished(std::unique_ptr<PyTextConverter>(new PyTextConverter{
      TextConverter<PyWriter>(PyWriter(std::move(outfp)), a.codec, a.pageno, std::move(la), show),
      {}}));
}

// XMLConverter and HOCRConverter take the same arguments.
template <class Converter, class Core>
std::unique_ptr<Converter> new_markup_converter(py::handle /*rsrcmgr*/, py::object outfp,
                                                py::handle codec, py::handle pageno,
                                                py::handle laparams, py::handle stripcontrol,
                                                py::handle /*imagewriter*/) {
  CommonArgs a = common_args(codec, pageno, laparams);
  const bool strip = flag_arg(stripcontrol, "stripcontrol", false);
  std::optional<LAParams> la = core_laparams(a);
  std::unique_ptr<Converter> c(
      new Converter{Core(PyWriter(std::move(outfp)), a.codec, a.pageno, std::move(la)), {}});
  // Set after construction, so it has no influence on what the core constructor writes, but before
  // a page can arrive.
  c->converter.stripcontrol = strip;
  return finished(std::move(c));
}

// None or absent: not given.
std::optional<HTMLColorMap> color_map_arg(const py::handle& h) {
  // An empty dict is different from None: it gives an empty map, which is then passed to the
  // core's setter.
  if (is_absent(h) || h.is_none()) return std::nullopt;
  std::map<std::string, std::string> m = convert::py_any_to_string_map(h);
  return HTMLColorMap(m.begin(), m.end());
}

// Works in stages: every argument but the colour maps is converted, the core converter is built,
// the settings go in through setters, and the colour maps come last. An error in the first stage
// leaves outfp unwritten.
std::unique_ptr<PyHTMLConverter> new_html_converter(
    py::handle /*rsrcmgr*/, py::object outfp, py::handle codec, py::handle pageno,
    py::handle laparams, py::handle scale, py::handle fontscale, py::handle layoutmode,
    py::handle showpageno, py::handle pagemargin, py::handle /*imagewriter*/, py::handle debug,
    py::handle rect_colors, py::handle text_colors) {
  CommonArgs a = common_args(codec, pageno, laparams);
  const double scale_v = is_absent(scale) ? 1.0 : to_double(scale, "scale");
  const double fontscale_v = is_absent(fontscale) ? 1.0 : to_double(fontscale, "fontscale");
  std::string mode =
      is_absent(layoutmode) ? std::string("normal") : to_str(layoutmode, "layoutmode");
  // Page numbers are on unless turned off, the reverse of the fallback in new_text_converter.
  const bool show = flag_arg(showpageno, "showpageno", true);
  const int32_t margin = is_absent(pagemargin) ? 50 : to_int<int32_t>(pagemargin, "pagemargin");
  // Any value of 0 or below builds the plain converter: debug=0 and debug=-1 act alike, while
  // debug=1 goes through with_debug.
  const int32_t debug_v = is_absent(debug) ? 0 : to_int<int32_t>(debug, "debug");
  std::optional<LAParams> la = core_laparams(a);

  using Core = HTMLConverter<PyWriter>;
  // Both write the same head; a positive debug level also picks the debug
  // colour maps, which given maps replace below.
  std::unique_ptr<PyHTMLConverter> c(new PyHTMLConverter{
      debug_v > 0
          ? Core::with_debug(PyWriter(std::move(outfp)), a.codec, a.pageno, std::move(la), debug_v)
          : Core(PyWriter(std::move(outfp)), a.codec, a.pageno, std::move(la)),
      {}});
  Core& core = c->converter;
  // The head is already written when these setters run, so they can only affect what follows it.
  core.set_layoutmode(std::move(mode));
  core.set_showpageno(show);
  core.set_pagemargin(margin);
  core.set_scale(scale_v);
  core.set_fontscale(fontscale_v);
  // Comes before the colour maps, so a pending interrupt is raised in preference to an error in a
  // map.
  c = finished(std::move(c));
  // A bad map fails here, after the head is written.
  if (auto m = color_map_arg(rect_colors)) core.set_rect_colors(std::move(*m));
  // Each map is replaced on its own: with debug=1 and only rect_colors given, the debug text
  // colours stay.
  if (auto m = color_map_arg(text_colors)) core.set_text_colors(std::move(*m));
  return c;
}

// The optional parameters are bound to the absent marker, and new_text_converter supplies the real
// values. Changing a default therefore means changing the code and both signature texts.
void register_text_converter(py::module_& m) {
  auto cls = converter_class<PyTextConverter>(
      m, "TextConverter",
      "TextConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, showpageno=False, "
      "imagewriter=None)\n--\n\nTextConverter for converting layout to text.");
  cls.def(
      py::init(&new_text_converter), py::arg("rsrcmgr"), py::arg("outfp"),
      py::arg("codec") = absent(), py::arg("pageno") = absent(), py::arg("laparams") = absent(),
      py::arg("showpageno") = absent(), py::arg("imagewriter") = absent(),
      "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, showpageno=False, "
      "imagewriter=None)\n--\n\n");
  add_name(m, "TextConverter", cls);
}

void register_html_converter(py::module_& m) {
  auto cls = converter_class<PyHTMLConverter>(
      m, "HTMLConverter",
      "HTMLConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, scale=1.0, "
      "fontscale=1.0, "
      "layoutmode=\"normal\", showpageno=True, pagemargin=50, imagewriter=None, debug=0, "
      "rect_colors=None, "
      "text_colors=None)\n--\n\nHTMLConverter for converting layout to HTML.");
  // Names are paired with the parameters of new_html_converter by position, so the two lists must
  // keep the same order; a swap would still compile, since nearly all of them are plain handles.
  cls.def(py::init(&new_html_converter), py::arg("rsrcmgr"), py::arg("outfp"),
          py::arg("codec") = absent(), py::arg("pageno") = absent(), py::arg("laparams") = absent(),
          py::arg("scale") = absent(), py::arg("fontscale") = absent(),
          py::arg("layoutmode") = absent(), py::arg("showpageno") = absent(),
          py::arg("pagemargin") = absent(), py::arg("imagewriter") = absent(),
          py::arg("debug") = absent(), py::arg("rect_colors") = absent(),
          py::arg("text_colors") = absent(),
          "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, scale=1.0, "
          "fontscale=1.0, "
          "layoutmode=\"normal\", showpageno=True, pagemargin=50, imagewriter=None, debug=0, "
          "rect_colors=None, "
          "text_colors=None)\n--\n\n");
  add_name(m, "HTMLConverter", cls);
}

// Converter has to be the wrapper around Core, because new_markup_converter builds the one from
// the other. The class text and the __init__ text are separate, as they begin with different names
// and only the first carries a description.
template <class Converter, class Core>
void register_markup_converter(py::module_& m, const char* name, const char* doc,
                               const char* init_doc) {
  auto cls = converter_class<Converter>(m, name, doc);
  cls.def(py::init(&new_markup_converter<Converter, Core>), py::arg("rsrcmgr"), py::arg("outfp"),
          py::arg("codec") = absent(), py::arg("pageno") = absent(), py::arg("laparams") = absent(),
          py::arg("stripcontrol") = absent(), py::arg("imagewriter") = absent(), init_doc);
  add_name(m, name, cls);
}

}  // namespace

void register_converter_classes(py::module_& m) {
  // Stays in force for the helpers called below as well and ends with this function. Without it
  // the binding library would add its own signatures to the handwritten ones.
  py::options options;
  options.disable_function_signatures();
  register_text_converter(m);
  register_html_converter(m);
  register_markup_converter<PyXMLConverter, XMLConverter<PyWriter>>(
      m, "XMLConverter",
      "XMLConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, stripcontrol=False, "
      "imagewriter=None)\n--\n\nXMLConverter for converting layout to XML.",
      "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "stripcontrol=False, "
      "imagewriter=None)\n--\n\n");
  register_markup_converter<PyHOCRConverter, HOCRConverter<PyWriter>>(
      m, "HOCRConverter",
      "HOCRConverter(rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, stripcontrol=False, "
      "imagewriter=None)\n--\n\nHOCRConverter for converting layout to hOCR.",
      "__init__(self, rsrcmgr, outfp, codec=\"utf-8\", pageno=1, laparams=None, "
      "stripcontrol=False, "
      "imagewriter=None)\n--\n\n");
  register_tag_extractor(m);
}

}  // namespace vostrel::py_bind::layout
