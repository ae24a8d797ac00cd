/*
 * Exposes five stream decoders as module functions that take a bytes-like object and return new
 * bytes. Each binding hands its data to run_decoder with a small callable that picks the decoder,
 * so copying the input, releasing the interpreter lock and turning errors into Python exceptions
 * happen in one place. The callables run without the lock, so they must not touch Python objects.
 */
#include "codec/decoder_functions.h"

#include <cstdint>
#include <string>

#include "codec/ascii85.h"
#include "codec/bytes_from_py.h"
#include "codec/lzw.h"
#include "codec/runlength.h"
#include "lib/arg_convert.h"
#include "lib/byte_buffer.h"
#include "lib/released_lock.h"
#include "lib/module_function.h"

namespace py = pybind11;

namespace vostrel::py_bind::codec {

namespace {

// Copies the input, decodes it with the interpreter lock released and returns
// the result; a decoder error becomes ValueError "<error_label> failed: ...".
template <class Decode>
py::bytes run_decoder(const py::handle& data, const char* type_label, const char* error_label,
                      Decode decode) {
  // The scope of this lambda sets the order: the input is copied while the lock is held,
  // `unlocked` is destroyed when decoding ends, and only then are exceptions or bytes objects
  // made, which need the lock. Copying also keeps the view steady if another thread changes a
  // bytearray meanwhile.
  Result<Bytes> out = [&] {
    const Bytes input = bytes_from_py(data, type_label);
    ReleasedLock unlocked;
    return decode(ByteView(input));
  }();
  if (!out.ok()) throw py::value_error(std::string(error_label) + " failed: " + out.error().to_string());
  return bytes_to_py(out.value());
}

}  // namespace

void register_decoder_functions(py::module_& m) {
  def_function(
      m, "ascii85decode",
      [](py::object data) {
        return run_decoder(data, "ascii85decode", "ascii85decode",
                           [](ByteView in) { return ascii85decode(in); });
      },
      "ascii85decode(data)", "", py::arg("data"));
  def_function(
      m, "asciihexdecode",
      [](py::object data) {
        return run_decoder(data, "asciihexdecode", "asciihexdecode",
                           [](ByteView in) { return asciihexdecode(in); });
      },
      "asciihexdecode(data)", "", py::arg("data"));
  def_function(
      m, "lzwdecode",
      [](py::object data) {
        return run_decoder(data, "lzwdecode", "lzwdecode", [](ByteView in) { return lzwdecode(in); });
      },
      "lzwdecode(data)", "", py::arg("data"));
  def_function(
      m, "lzwdecode_with_earlychange",
      [](py::object data, py::object early_change) {
        // Converted before the data is looked at.
        const int32_t early =
            is_absent(early_change) ? 1 : to_int<int32_t>(early_change, "early_change");
        // The labels differ: a wrong data type is reported under lzwdecode_with_earlychange, a
        // decoding failure as "lzwdecode failed: ...".
        return run_decoder(data, "lzwdecode_with_earlychange", "lzwdecode", [early](ByteView in) {
          return lzwdecode_with_earlychange(in, early);
        });
      },
      "lzwdecode_with_earlychange(data, early_change=1)", "", py::arg("data"),
      py::arg("early_change") = absent());
  def_function(
      m, "rldecode",
      [](py::object data) {
        return run_decoder(data, "rldecode", "rldecode", [](ByteView in) { return rldecode(in); });
      },
      "rldecode(data)", "", py::arg("data"));
}

}  // namespace vostrel::py_bind::codec
