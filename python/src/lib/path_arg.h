// File paths from Python. A path travels to the system as the bytes that the
// interpreter's own open() would use (the file-system encoding, with lone
// surrogates standing for undecodable bytes), and back to Python the same
// way, so a file of any name can be named and reported.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace vostrel::py_bind {

// A `str` argument naming a file. Anything else raises TypeError
// "argument '<name>': '<type>' object cannot be converted to 'PyString'"; a
// str that cannot be encoded raises the encoder's error; a NUL character
// raises ValueError "embedded null byte", before the file system is touched.
std::string path_from_py(const pybind11::handle& h, const char* name);

// The same for a value that merely might be a path: none (no error pending)
// when it is null, not a str, or cannot name a file.
std::optional<std::string> path_from_py_or_none(const pybind11::handle& h);

// The str that names `path` (the inverse of path_from_py).
pybind11::str path_to_py(const std::string& path);

// Whether `path` names a regular file (symbolic links followed). Called with
// the interpreter lock held; asks the file system with it released.
bool is_regular_file(const std::string& path);

}  // namespace vostrel::py_bind
