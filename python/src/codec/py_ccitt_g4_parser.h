// _vostrel.CCITTG4Parser: the Group 4 fax parser with its line steps and
// line state open to Python, for driving it one coding step at a time.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <new>
#include <stdexcept>

#include "codec/ccitt_g4_parser.h"
#include "lib/use_counter.h"

namespace vostrel::py_bind {

struct PyCCITTG4Parser {
  CCITTG4Parser parser;
  UseCounter use;
};

namespace codec {

// `make()`, with the length error of a width no vector can hold turned into
// bad_alloc: MemoryError, as for any other allocation that fails.
template <class Make>
auto allocating(Make make) {
  try {
    return make();
  } catch (const std::length_error&) {
    throw std::bad_alloc();
  }
}

void register_ccitt_g4_parser(pybind11::module_& m);

}  // namespace codec

}  // namespace vostrel::py_bind
