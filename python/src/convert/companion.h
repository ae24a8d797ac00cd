// Objects of the companion package quorvale. The package is imported at the
// point of use, at every use (the interpreter's module cache makes that
// cheap), never when _vostrel loads: the module works without it until a
// conversion needs one of its classes, and that conversion then raises the
// import's error.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vostrel::py_bind::convert {

// quorvale.psparser.PSLiteral(<UTF-8 bytes of name>), a new object per call.
pybind11::object name_to_psliteral(std::string_view name);

// quorvale.pdftypes.PDFObjRef(doc, objid): doc None when `py_doc` is null.
pybind11::object make_objref(pybind11::handle py_doc, uint32_t objid);
// quorvale.pdftypes.PDFObjRef(None, objid, genno).
pybind11::object make_objref(uint32_t objid, uint32_t genno);

// An instance (not raised) of quorvale.psexceptions.<class_name>(msg); when
// the package, the class or the call fails, ValueError(msg) instead.
pybind11::object ps_exception(const char* class_name, const std::string& msg);

}  // namespace vostrel::py_bind::convert
