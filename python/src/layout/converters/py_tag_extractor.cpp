/*
 * Lets Python code write marked-content tags by hand through the core tag device. Calls that write
 * share one helper, which takes exclusive use of the object, runs the core call and then raises an
 * interrupt kept by the writer. The page number calls take their use directly and skip that last
 * step.
 */
#include "layout/converters/py_tag_extractor.h"

#include <memory>
#include <string>
#include <utility>

#include "layout/layout_values.h"
#include "lib/arg_convert.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

// Fails for an object whose __init__ never made its value, for instance one that comes from
// __new__ alone.
PyTagExtractor& value_of(py::handle self) {
  return initialized_value<PyTagExtractor>(self);
}

// Runs `body` on the extractor in exclusive use, then raises an interrupt
// that the file object raised meanwhile.
template <class Body>
void write_exclusive(py::handle self, Body&& body) {
  PyTagExtractor& t = value_of(self);
  // Held while body runs, because writing can run the file object's Python code, which might call
  // back into this extractor.
  ExclusiveUse use(t.use);
  // An exception from body, such as one for a bad tag, leaves at once, and end_call is not
  // reached.
  body(t.inner);
  t.writer().end_call();
}

// The codec is converted before the writer takes over outfp, so a bad codec fails with no writer
// made. rsrcmgr has no effect.
std::unique_ptr<PyTagExtractor> new_tag_extractor(py::handle /*rsrcmgr*/, py::object outfp,
                                                  py::handle codec) {
  std::string c = is_absent(codec) ? std::string("utf-8") : to_str(codec, "codec");
  return std::unique_ptr<PyTagExtractor>(
      new PyTagExtractor{TagExtractor<PyWriter>(PyWriter(std::move(outfp)), c), {}});
}

}  // namespace

void register_tag_extractor(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  // Takes part in garbage collection because the file object held by the writer can lead back to
  // the extractor.
  py::class_<PyTagExtractor> cls(m, "TagExtractor",
                                 "TagExtractor(rsrcmgr, outfp, codec=\"utf-8\")\n--\n\n"
                                 "TagExtractor for extracting marked content tags.",
                                 py::is_final(),
                                 gc_type_setup<PyTagExtractor, WriterRefs<PyTagExtractor>>());
  cls.def(py::init(&new_tag_extractor), py::arg("rsrcmgr"), py::arg("outfp"),
          py::arg("codec") = absent(), "__init__(self, rsrcmgr, outfp, codec=\"utf-8\")\n--\n\n");
  cls.def(
      "begin_tag",
      [](py::handle self, py::handle tag, py::handle /*props*/) {
        // The tag is converted before the core is called, so a bad one writes nothing. The
        // properties are not passed on; the core gets null in their place.
        write_exclusive(self,
                        [&](TagExtractor<PyWriter>& t) { t.begin_tag(tag_from_py(tag), nullptr); });
      },
      py::arg("tag"), py::arg("_props"), "begin_tag($self, tag, _props)\n--\n\n");
  cls.def(
      "end_tag",
      [](py::handle self) {
        write_exclusive(self, [](TagExtractor<PyWriter>& t) { t.end_tag(); });
      },
      "end_tag($self)\n--\n\n");
  cls.def(
      "do_tag",
      [](py::handle self, py::handle tag, py::handle /*props*/) {
        write_exclusive(self,
                        [&](TagExtractor<PyWriter>& t) { t.do_tag(tag_from_py(tag), nullptr); });
      },
      py::arg("tag"), py::arg("_props"), "do_tag($self, tag, _props)\n--\n\n");
  cls.def(
      "write",
      [](py::handle self, py::handle text) {
        // The conversion runs inside the exclusive section but ahead of the core's write.
        write_exclusive(self, [&](TagExtractor<PyWriter>& t) { t.write(to_str(text, "text")); });
      },
      py::arg("text"), "write($self, text)\n--\n\n");
  cls.def(
      "pageno",
      [](py::handle self) {
        // Reading changes nothing, so shared use is enough.
        PyTagExtractor& t = value_of(self);
        SharedUse use(t.use);
        return t.inner.pageno();
      },
      "pageno($self)\n--\n\n");
  cls.def(
      "increment_pageno",
      [](py::handle self) {
        PyTagExtractor& t = value_of(self);
        // Exclusive like the writing calls, since it changes the extractor's state, but without
        // the interrupt check.
        ExclusiveUse use(t.use);
        t.inner.increment_pageno();
      },
      "increment_pageno($self)\n--\n\n");
  // Closing is a flush of the core device. Nothing here marks the extractor as closed, so a later
  // call is passed on to the core as before.
  cls.def(
      "close",
      [](py::handle self) { write_exclusive(self, [](TagExtractor<PyWriter>& t) { t.flush(); }); },
      "close($self)\n--\n\n");
  add_name(m, "TagExtractor", cls);
}

}  // namespace vostrel::py_bind::layout
