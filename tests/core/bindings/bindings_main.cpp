// Runs the binding tests inside an embedded interpreter that has imported
// _vostrel (linked into this executable) with the quorvale stand-in on the
// path. The tests run on this thread with the interpreter lock held.
#include <gtest/gtest.h>
#include <pybind11/embed.h>

extern "C" PyObject* PyInit__vostrel();

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  PyImport_AppendInittab("_vostrel", &PyInit__vostrel);
  pybind11::scoped_interpreter interpreter;
  pybind11::module_::import("sys").attr("path").attr("insert")(0, VOSTREL_COMPANION_DIR);
  pybind11::module_::import("_vostrel");
  return RUN_ALL_TESTS();
}
