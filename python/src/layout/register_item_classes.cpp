// LTChar, the text lines and boxes, LTImage, LTFigure and LTAnno.
#include <string>
#include <variant>

#include "convert/companion.h"
#include "layout/bidi/bidi.h"
#include "layout/class_members.h"
#include "layout/layout_classes.h"
#include "layout/lazy_dict.h"
#include "lib/arg_convert.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

constexpr const char* kBBoxDoc = "Get bounding box as (x0, y0, x1, y1)";

// The characters' and annotations' texts of a line, reordered for display.
std::string line_text(const PyLTContainer& line) {
  // Items that have no text are skipped. The whole line is joined before reordering, since the
  // display order of a run depends on the text around it.
  std::string text;
  for (size_t i = 0; i < line.items.size(); ++i) {
    if (const auto t = line.items.text_at(i)) text += *t;
  }
  return bidi::reorder_text_for_output(text);
}

// Each line reordered by itself; the box adds no separator.
std::string box_text(const PyLTContainer& box) {
  std::string text;
  for (size_t i = 0; i < box.items.size(); ++i) {
    // The item is kept in a local because get_if returns a pointer into it, which has to stay
    // valid while the line's text is built. Items that are neither kind of line add nothing.
    const PyLTItem item = box.items.at(i);
    if (const auto* h = std::get_if<PyLTTextLineHorizontal>(&item.value)) {
      text += line_text(*h);
    } else if (const auto* v = std::get_if<PyLTTextLineVertical>(&item.value)) {
      text += line_text(*v);
    }
  }
  return text;
}

// Gives a color space name as a PSLiteral object instead of a str, so it differs in type from what
// optional_str returns for the same LTName.
py::object literal_or_none(const LTName& name) {
  if (!name) return py::none();
  return convert::name_to_psliteral(*name);
}

// The form used inside `graphicstate`: a missing color is the integer 0 and a present one is a
// tuple. The character's own color members go through color_to_py instead, which gives None or a
// list, so the two helpers can't be swapped.
py::object color_tuple_or_zero(const LTColor& color) {
  if (!color) return py::int_(0);
  py::tuple t(color.size());
  for (size_t i = 0; i < color.size(); ++i) t[i] = py::float_(color[i]);
  return t;
}

// Builds a new SimpleNamespace on every call, so setting an attribute on one result does not
// change the character or a later result.
py::object graphicstate(const LTChar& c) {
  py::object ns = py::module_::import("types").attr("SimpleNamespace")();
  py::setattr(ns, "scolor", color_tuple_or_zero(c.stroking_color()));
  py::setattr(ns, "ncolor", color_tuple_or_zero(c.non_stroking_color()));
  // `ncs` and `scs` are set only when the character has them. Without one the attribute does not
  // exist at all and reading it raises AttributeError, whereas the `ncs` and `scs` members of
  // LTChar give None.
  if (c.ncs()) py::setattr(ns, "ncs", convert::name_to_psliteral(*c.ncs()));
  if (c.scs()) py::setattr(ns, "scs", convert::name_to_psliteral(*c.scs()));
  return ns;
}

void register_char(py::module_& m) {
  py::class_<PyLTChar> cls(m, "LTChar", "Layout character - a single character with position and font info.",
                           py::is_final(), py::dynamic_attr());
  def_box_members<PyLTChar>(cls, kBBoxDoc);
  def_reader(cls, "get_text", [](const PyLTChar& c) -> py::object { return text_to_py(c.text()); },
             "Get the character text");
  // Goes through the one-entry name cache, so reading the font name of many characters in a row
  // that share a font does not make a new str each time.
  def_getter<PyLTChar>(cls, "fontname", [](const PyLTChar& c) -> py::object { return font_name_to_py(c.fontname()); },
                       "Font name");
  def_getter<PyLTChar>(cls, "size", [](const PyLTChar& c) -> py::object { return py::float_(c.value().size); },
                       "Font size");
  def_getter<PyLTChar>(cls, "upright", [](const PyLTChar& c) -> py::object { return py::bool_(c.value().upright()); },
                       "Whether the character is upright");
  def_getter<PyLTChar>(cls, "adv", [](const PyLTChar& c) -> py::object { return py::float_(c.value().adv); },
                       "Character advance width");
  def_getter<PyLTChar>(cls, "matrix", [](const PyLTChar& c) -> py::object { return floats_to_py(c.value().matrix); },
                       "Text rendering matrix (a, b, c, d, e, f)");
  // The helper returns py::object already, so the lambda needs no return type. Those that build a
  // py::float_, py::bool_ or tuple name py::object to convert the result.
  def_getter<PyLTChar>(cls, "mcid", [](const PyLTChar& c) { return optional_int(c.value().mcid()); },
                       "Marked Content ID (for tagged PDF accessibility)");
  def_getter<PyLTChar>(cls, "tag", [](const PyLTChar& c) { return optional_str(c.value().tag()); },
                       "Marked Content tag (e.g., \"P\", \"Span\", \"H1\")");
  def_getter<PyLTChar>(cls, "non_stroking_color",
                       [](const PyLTChar& c) { return color_to_py(c.value().non_stroking_color()); },
                       "Non-stroking (fill) color as tuple of floats");
  def_getter<PyLTChar>(cls, "stroking_color", [](const PyLTChar& c) { return color_to_py(c.value().stroking_color()); },
                       "Stroking color as tuple of floats");
  def_getter<PyLTChar>(cls, "ncs", [](const PyLTChar& c) { return literal_or_none(c.value().ncs()); });
  def_getter<PyLTChar>(cls, "scs", [](const PyLTChar& c) { return literal_or_none(c.value().scs()); });
  def_getter<PyLTChar>(cls, "graphicstate", [](const PyLTChar& c) { return graphicstate(c.value()); });
  def_reader(cls, "__repr__", [](const PyLTChar& c) -> py::object {
    // Both parts are quoted, so a newline or a quote in the text can't break up the output: the
    // letter A in Arial reads LTChar("A", fontname="Arial").
    return py::str("LTChar(" + quoted(c.text()) + ", fontname=" + quoted(c.fontname()) + ")");
  });
  // The class offers the text through get_text() and defines no member called `text`, so that
  // entry is named here. The other classes that call this pass an empty list.
  enable_lazy_dict<PyLTChar>(cls, {"text"});
}

// Registers the four line and box classes from one body. The text function is a template argument,
// not a parameter, so the get_text lambda can call it without capturing anything. T must convert
// to PyLTContainer for that call: lines pass line_text, and boxes pass box_text, which calls
// line_text for each line it holds.
template <class T, std::string (*text)(const PyLTContainer&)>
void register_text_container(py::module_& m, const char* name, const char* doc) {
  py::class_<T> cls(m, name, doc, py::is_final(), py::dynamic_attr());
  def_box_members<T>(cls, nullptr);
  def_reader(cls, "get_text", [](const T& v) -> py::object { return text_to_py(text(v)); });
  def_container_members(cls);
  enable_lazy_dict<T>(cls, {});
}

void register_image(py::module_& m) {
  py::class_<PyLTImage> cls(m, "LTImage", "Layout image.", py::is_final(), py::dynamic_attr());
  def_box_members<PyLTImage>(cls, nullptr);
  def_getter<PyLTImage>(cls, "name", [](const PyLTImage& im) -> py::object { return text_to_py(im.name); });
  // Width and height are optional independently of each other, so a pair can be (640, None); the
  // tuple itself is never replaced by None.
  def_getter<PyLTImage>(cls, "srcsize", [](const PyLTImage& im) -> py::object {
    return py::make_tuple(optional_int(im.srcsize.first), optional_int(im.srcsize.second));
  });
  def_getter<PyLTImage>(cls, "imagemask", [](const PyLTImage& im) -> py::object { return py::bool_(im.imagemask); });
  def_getter<PyLTImage>(cls, "bits", [](const PyLTImage& im) -> py::object { return py::int_(im.bits); });
  def_getter<PyLTImage>(cls, "colorspace", [](const PyLTImage& im) -> py::object {
    // An image without color spaces gives an empty list, not None.
    py::list out(im.colorspace.size());
    for (size_t i = 0; i < im.colorspace.size(); ++i) out[i] = text_to_py(im.colorspace[i]);
    return out;
  });
}

// A figure has the box and container members but no get_text, so its text has to be gathered from
// its items.
void register_figure(py::module_& m) {
  py::class_<PyLTFigure> cls(m, "LTFigure", "Layout figure (Form XObject).", py::is_final(), py::dynamic_attr());
  def_box_members<PyLTFigure>(cls, nullptr);
  def_getter<PyLTFigure>(cls, "name", [](const PyLTFigure& f) -> py::object { return text_to_py(f.name); });
  def_getter<PyLTFigure>(cls, "matrix", [](const PyLTFigure& f) -> py::object { return floats_to_py(f.matrix); });
  def_container_members(cls);
}

}  // namespace

void register_item_classes(py::module_& m) {
  // The setting lasts as long as this object lives, so it has to stay in scope until the last
  // class is registered; its destructor puts the former options back.
  py::options options;
  options.disable_function_signatures();
  register_char(m);
  // The register function keeps its class object to itself, so the class is read back from the
  // module by name. This has to come after the registration, or the attribute lookup raises.
  add_name(m, "LTChar", m.attr("LTChar"));
  register_text_container<PyLTTextLineHorizontal, &line_text>(m, "LTTextLineHorizontal", "Layout text line - horizontal.");
  add_name(m, "LTTextLineHorizontal", m.attr("LTTextLineHorizontal"));
  register_text_container<PyLTTextLineVertical, &line_text>(m, "LTTextLineVertical", "Layout text line - vertical.");
  add_name(m, "LTTextLineVertical", m.attr("LTTextLineVertical"));
  register_text_container<PyLTTextBoxHorizontal, &box_text>(m, "LTTextBoxHorizontal", "Layout text box - horizontal.");
  add_name(m, "LTTextBoxHorizontal", m.attr("LTTextBoxHorizontal"));
  register_text_container<PyLTTextBoxVertical, &box_text>(m, "LTTextBoxVertical", "Layout text box - vertical.");
  add_name(m, "LTTextBoxVertical", m.attr("LTTextBoxVertical"));
  register_image(m);
  add_name(m, "LTImage", m.attr("LTImage"));
  register_figure(m);
  add_name(m, "LTFigure", m.attr("LTFigure"));
}

void register_anno_class(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  // The part up to the "--" line is the form CPython reads as a text signature: it is served as
  // __text_signature__ and cut from __doc__. It has to start with the class name to be recognised.
  py::class_<PyLTAnno> cls(m, "LTAnno",
                           "LTAnno(text)\n--\n\nPython wrapper for LTAnno (virtual annotation like spaces/newlines)",
                           py::is_final(), py::dynamic_attr());
  // Takes any object and lets to_str check it, so a wrong type gets this module's own message:
  // LTAnno(5) raises TypeError "argument 'text': 'int' object cannot be converted to 'PyString'".
  cls.def(py::init([](py::object text) { return PyLTAnno{to_str(text, "text"), {}}; }), py::arg("text"),
          "__init__(self, text)\n--\n\n");
  def_getter<PyLTAnno>(cls, "text", [](const PyLTAnno& a) -> py::object { return text_to_py(a.text); },
                       "The text content (space, newline, etc.)");
  def_reader(cls, "get_text", [](const PyLTAnno& a) -> py::object { return text_to_py(a.text); });
  def_reader(cls, "__repr__", [](const PyLTAnno& a) -> py::object { return py::str("LTAnno(" + quoted(a.text) + ")"); });
  enable_lazy_dict<PyLTAnno>(cls, {});
  add_name(m, "LTAnno", cls);
}

}  // namespace vostrel::py_bind::layout
