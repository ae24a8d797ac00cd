// _vostrel.ImageWriter: saves single image streams into a directory with
// the core's image exporter and gives the file names.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "image/image_writer.h"
#include "lib/poisonable_mutex.h"

namespace vostrel::py_bind {

struct PyImageWriter {
  // Held with the interpreter lock for a whole export; an export that ends
  // in an exception leaves it broken, and later exports are refused.
  PoisonableMutex<std::shared_ptr<ImageWriter>> inner;

  explicit PyImageWriter(std::shared_ptr<ImageWriter> writer) : inner(std::move(writer)) {}
};

namespace image {

void register_py_image_writer(pybind11::module_& m);

}  // namespace image

}  // namespace vostrel::py_bind
