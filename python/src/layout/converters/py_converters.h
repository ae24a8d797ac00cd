// The converter classes TextConverter, XMLConverter, HTMLConverter and
// HOCRConverter: each holds one core converter writing through a PyWriter
// over the `outfp` given to its constructor. The core converter formats
// everything; these classes pass the constructor's settings, hand pages over
// and write the trailers.
#pragma once

#include <pybind11/pybind11.h>

#include "converter/html/hocr_converter.h"
#include "converter/html/html_converter.h"
#include "converter/text/text_converter.h"
#include "converter/xml/xml_converter.h"
#include "layout/converters/py_writer.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

template <class Core>
struct PyConverter {
  Core converter;
  UseCounter use;

  PyWriter& writer() { return converter.outfp; }
};

using PyTextConverter = PyConverter<TextConverter<PyWriter>>;
using PyXMLConverter = PyConverter<XMLConverter<PyWriter>>;
using PyHTMLConverter = PyConverter<HTMLConverter<PyWriter>>;
using PyHOCRConverter = PyConverter<HOCRConverter<PyWriter>>;

namespace layout {

// TextConverter, HTMLConverter, XMLConverter, HOCRConverter, TagExtractor,
// in this order.
void register_converter_classes(pybind11::module_& m);

}  // namespace layout

}  // namespace vostrel::py_bind
