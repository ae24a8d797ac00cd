#include "codec/py_arcfour.h"

#include "codec/bytes_from_py.h"
#include "lib/byte_buffer.h"
#include "lib/released_lock.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::codec {

namespace {

PyArcfour construct(py::object key) {
  const Bytes bytes = bytes_from_py(key, "Arcfour");
  if (bytes.size() < Arcfour::kMinKeyLength || bytes.size() > Arcfour::kMaxKeyLength)
    throw py::value_error("RC4 key must be 1-256 bytes");
  Result<Arcfour> rc4 = Arcfour::create(bytes);
  if (!rc4.ok()) throw py::value_error(rc4.error().text());
  return PyArcfour{std::move(rc4).value(), {}};
}

// The object stays in exclusive use while the interpreter lock is released,
// so another thread reaching it meanwhile is refused instead of sharing the
// key stream.
py::bytes process(py::handle self, py::object data) {
  PyArcfour& rc4 = initialized_value<PyArcfour>(self);
  ExclusiveUse use(rc4.use);
  const Bytes input = bytes_from_py(data, "Arcfour.process");
  Bytes out;
  {
    ReleasedLock unlocked;
    out = rc4.inner.process(input);
  }
  return bytes_to_py(out);
}

}  // namespace

void register_arcfour(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyArcfour> cls(m, "Arcfour", "Arcfour(key)\n--\n\n");
  cls.def(py::init(&construct), py::arg("key"), "__init__(self, key)\n--\n\n");
  cls.def("process", &process, py::arg("data"), "process($self, data)\n--\n\n");
  cls.attr("__doc__") = py::none();  // the text signature only
  add_name(m, "Arcfour", cls);
}

}  // namespace vostrel::py_bind::codec
