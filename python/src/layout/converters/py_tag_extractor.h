// TagExtractor: writes marked-content tags, driven by hand from Python
// (begin, end and point events and text of the caller's own), through the
// core tag-writing device over a PyWriter.
#pragma once

#include <pybind11/pybind11.h>

#include "interp/device/tag_extractor.h"
#include "layout/converters/py_writer.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyTagExtractor {
  TagExtractor<PyWriter> inner;
  UseCounter use;

  PyWriter& writer() { return inner.outfp; }
};

namespace layout {

// The class TagExtractor.
void register_tag_extractor(pybind11::module_& m);

}  // namespace layout

}  // namespace vostrel::py_bind
