// _vostrel.PSLiteral and _vostrel.PSKeyword: a literal name and a keyword of
// the PostScript-style syntax, each holding its name bytes. The two classes
// are unrelated and compare by identity; the shared instances come from the
// intern tables (convert/intern_tables.h), so that LIT("x") is LIT(b"x").
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "lib/use_counter.h"

namespace vostrel::py_bind {

template <class Kind>
struct PyPSName {
  std::string name;  // bytes, never changed after construction
  UseCounter use;
};

struct LiteralKind {};
struct KeywordKind {};
using PyPSLiteral = PyPSName<LiteralKind>;
using PyPSKeyword = PyPSName<KeywordKind>;

namespace document {

// The classes PSLiteral and PSKeyword.
void register_ps_name_classes(pybind11::module_& m);
// The functions LIT and KWD.
void register_ps_name_functions(pybind11::module_& m);
// KEYWORD_PROC_BEGIN ... KEYWORD_DICT_END, interned in that order.
void register_keyword_constants(pybind11::module_& m);

}  // namespace document

}  // namespace vostrel::py_bind
