/*
 * Registers two Python classes for PostScript names, both built from one template, plus the
 * functions and constants that give out shared instances. Calling a class makes a fresh object,
 * whereas LIT, KWD and the keyword constants go through the intern tables. InternOf links the two
 * sides, so that a pickled or copied object is rebuilt by the route it came from.
 */
#include "document/py_ps_name.h"

#include <string>
#include <tuple>

#include "convert/intern_tables.h"
#include "convert/py_text.h"
#include "lib/instance_value.h"
#include "lib/module_function.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

// The function that hands out the shared object of a name, by class.
template <class T>
struct InternOf;
template <>
struct InternOf<PyPSLiteral> {
  // __reduce__ looks this up as an attribute of _vostrel, so it must equal the name given in
  // register_ps_name_functions.
  static constexpr const char* function = "LIT";
  static bool interned(const std::string& n, py::handle h) { return convert::is_interned_psliteral(n, h); }
};
template <>
struct InternOf<PyPSKeyword> {
  static constexpr const char* function = "KWD";
  static bool interned(const std::string& n, py::handle h) { return convert::is_interned_pskeyword(n, h); }
};

template <class T>
void register_class(py::module_& m, const char* name, const char* doc) {
  py::options options;
  options.disable_function_signatures();
  py::class_<T> cls(m, name, doc);
  cls.def(py::init([](py::object n) { return T{convert::ps_name_to_bytes(n), {}}; }),
          py::arg("name"), "__init__(self, name)\n--\n\n");
  // The slash is put before both kinds, so KWD("{") shows as /{.
  cls.def("__repr__", [](py::handle handle) {
    T& self = initialized_value<T>(handle);
    SharedUse use(self.use);
    return py::str("/") + convert::utf8_lossy_str(self.name);
  });
  cls.def_property_readonly("name", [](py::handle handle) {
    T& self = initialized_value<T>(handle);
    SharedUse use(self.use);
    return py::bytes(self.name);
  });
  // A shared object comes back as the shared object of its name; one made
  // by the constructor as a new one.
  cls.def("__reduce__", [](py::handle handle) {
    T& self = initialized_value<T>(handle);
    std::string bytes;
    {
      // The use ends with this block: the import further down can run Python code, and by then
      // only the copied bytes are needed.
      SharedUse use(self.use);
      bytes = self.name;
    }
    // The test takes the object as well as its name, since PSLiteral("x") can exist beside
    // LIT("x"): the first reduces to (PSLiteral, (b"x",)), the second to (LIT, (b"x",)).
    py::object make = InternOf<T>::interned(bytes, handle)
                          ? py::module_::import("_vostrel").attr(InternOf<T>::function)
                          : py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(handle.ptr())));
    return py::make_tuple(make, py::make_tuple(py::bytes(bytes)));
  });
  add_name(m, name, cls);
}

}  // namespace

namespace document {

void register_ps_name_classes(py::module_& m) {
  register_class<PyPSLiteral>(m, "PSLiteral", "PSLiteral(name)\n--\n\nPostScript literal name.");
  register_class<PyPSKeyword>(m, "PSKeyword", "PSKeyword(name)\n--\n\nPostScript keyword.");
}

void register_ps_name_functions(py::module_& m) {
  using Intern = py::object (*)(std::string);
  static constexpr std::tuple<const char*, Intern, const char*, const char*> kFunctions[] = {
      {"LIT", &convert::intern_psliteral, "LIT(name)", "LIT function - create an interned PSLiteral."},
      {"KWD", &convert::intern_pskeyword, "KWD(name)", "KWD function - create an interned PSKeyword."},
  };
  for (const auto& [name, intern, signature, doc] : kFunctions) {
    // The pointer is copied into a capture of its own because a C++17 lambda cannot capture a
    // structured binding directly.
    def_function(
        m, name, [intern = intern](py::object n) { return intern(convert::ps_name_to_bytes(n)); },
        signature, doc, py::arg("name"));
  }
}

void register_keyword_constants(py::module_& m) {
  static constexpr std::pair<const char*, const char*> kConstants[] = {
      {"KEYWORD_PROC_BEGIN", "{"},  {"KEYWORD_PROC_END", "}"},
      {"KEYWORD_ARRAY_BEGIN", "["}, {"KEYWORD_ARRAY_END", "]"},
      {"KEYWORD_DICT_BEGIN", "<<"}, {"KEYWORD_DICT_END", ">>"},
  };
  // KWD uses the same intern function, so KWD("<<") is KEYWORD_DICT_BEGIN and keywords can be
  // compared by identity.
  for (const auto& [name, bytes] : kConstants) add_name(m, name, convert::intern_pskeyword(bytes));
}

}  // namespace document

}  // namespace vostrel::py_bind
