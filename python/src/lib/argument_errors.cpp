#include "lib/argument_errors.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace vostrel::py_bind {

namespace {

using Record = py::detail::function_record;

// Reprs longer than this are cut.
constexpr size_t kMaxShownChars = 40;
// A str or bytes argument of up to this many items is shown by its repr.
constexpr Py_ssize_t kMaxShownItems = 32;

// Where a guarded function's signature comes from. It is made when a
// message first needs it: the module has hundreds of functions, and making
// them all while it is imported took a noticeable part of the import.
struct SignatureSource {
  enum class Kind : uint8_t {
    Given,   // `text` is the signature
    Module,  // a module function named `text`
    Init,    // the constructor of class `text`, the object `cls`
    Member,  // another function of class `text`
  };
  Kind kind = Kind::Given;
  std::string text;
  PyObject* cls = nullptr;  // borrowed: classes live as long as the module
};

struct Guarded {
  std::string display;
  SignatureSource source;
  size_t receivers = 0;
  std::optional<std::string> signature;  // made from `source` when first needed
};

// Keyed by the first record of each function; written while the module is
// set up, read (and its signatures made) under the interpreter lock. Never
// freed, like the functions.
std::unordered_map<const Record*, Guarded>& guarded() {
  static auto* table = new std::unordered_map<const Record*, Guarded>();
  return *table;
}

PyCFunction library_dispatcher() {
  static PyCFunction entry = [] {
    py::cpp_function probe([] {});
    return PyCFunction_GET_FUNCTION(probe.ptr());
  }();
  return entry;
}

const Record* record_of(PyObject* capsule) {
  auto* rec = static_cast<const Record*>(PyCapsule_GetPointer(capsule, py::detail::get_function_record_capsule_name()));
  if (rec == nullptr) PyErr_Clear();
  return rec;
}

PyObject* guarded_dispatch(PyObject* self, PyObject* args, PyObject* kwargs);

// The library's record behind a built-in function, only when the library
// dispatches it: other functions may be bound to capsules of the same
// (empty) name that hold something else.
const Record* library_record_of(PyObject* fn) {
  auto* cf = reinterpret_cast<PyCFunctionObject*>(fn);
  const auto guarded_entry = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&guarded_dispatch));
  if (cf->m_ml == nullptr || (cf->m_ml->ml_meth != library_dispatcher() && cf->m_ml->ml_meth != guarded_entry))
    return nullptr;
  return record_of(PyCFunction_GET_SELF(fn));
}

std::string cut(std::string s) {
  if (s.size() > kMaxShownChars) {
    s.resize(kMaxShownChars - 3);
    // Not in the middle of a UTF-8 sequence.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
    s += "...";
  }
  return s;
}

std::optional<std::string> repr_of(PyObject* o) {
  PyObject* r = PyObject_Repr(o);
  if (r == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  Py_ssize_t n = 0;
  const char* text = PyUnicode_AsUTF8AndSize(r, &n);
  std::optional<std::string> out;
  if (text != nullptr) out = cut(std::string(text, static_cast<size_t>(n)));
  else PyErr_Clear();
  Py_DECREF(r);
  return out;
}

std::string short_type_name(PyObject* o) {
  std::string name = Py_TYPE(o)->tp_name;
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string sized(PyObject* o, Py_ssize_t n, const char* unit) {
  return "<" + short_type_name(o) + " of " + std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + ">";
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// "name(a, b=1)" from the first line of a docstring that starts with a call
// form followed by "\n--\n\n"; empty otherwise.
std::string doc_signature(const char* doc) {
  if (doc == nullptr) return {};
  std::string_view d(doc);
  const size_t end = d.find("\n--\n\n");
  if (end == std::string_view::npos) return {};
  std::string_view first = d.substr(0, end);
  if (first.empty() || first.find('(') == std::string_view::npos || first.back() != ')') return {};
  return std::string(first);
}

// The parameter list from the records, for functions without a text
// signature: defaults that the caller may leave out are shown as "=...".
std::string record_parameters(const Record& rec) {
  std::vector<std::string> names;
  for (size_t i = 0; i < rec.args.size(); ++i) {
    std::string n = rec.args[i].name ? rec.args[i].name : "arg" + std::to_string(i);
    if (rec.args[i].value) n += "=...";
    names.push_back(std::move(n));
  }
  for (size_t i = rec.args.size(); i < rec.nargs; ++i) names.push_back("arg" + std::to_string(i));
  return "(" + join(names) + ")";
}

bool has_keyword(PyObject* kwargs, const char* name) {
  if (kwargs == nullptr || name == nullptr) return false;
  PyObject* v = PyDict_GetItemString(kwargs, name);  // borrowed, sets no error
  return v != nullptr;
}

// Why the call does not bind to `rec`, as the interpreter words it for its own
// functions; none when it binds.
std::optional<std::string> binding_problem(const Record& rec, const Guarded& g, PyObject* args, PyObject* kwargs) {
  const size_t given = static_cast<size_t>(PyTuple_GET_SIZE(args));
  const size_t npos = rec.nargs_pos;
  const size_t skip = std::min(g.receivers, npos);
  const std::string who = g.display + "()";
  auto name_at = [&](size_t i) -> std::string {
    return i < rec.args.size() && rec.args[i].name ? rec.args[i].name : "arg" + std::to_string(i - skip);
  };
  if (!rec.has_args && given > npos) {
    size_t required = npos;
    while (required > skip && required - 1 < rec.args.size() && rec.args[required - 1].value) --required;
    const size_t lo = required - skip, hi = npos - skip;
    const std::string takes = lo == hi ? std::to_string(hi) : "from " + std::to_string(lo) + " to " + std::to_string(hi);
    return who + " takes " + takes + " positional argument" + (hi == 1 ? "" : "s") + " but " +
           std::to_string(given - skip) + (given - skip == 1 ? " was" : " were") + " given";
  }
  size_t used = 0;
  for (size_t i = 0; i < std::min(given, npos); ++i)
    if (i >= skip && i < rec.args.size() && has_keyword(kwargs, rec.args[i].name))
      return who + " got multiple values for argument '" + rec.args[i].name + "'";
  // Positional parameters not given by position, then keyword-only ones
  // (no *args or **kwargs here).
  const size_t named_end = rec.nargs;
  for (size_t i = std::min(given, npos); i < named_end; ++i) {
    const bool by_keyword = i < rec.args.size() && has_keyword(kwargs, rec.args[i].name);
    if (by_keyword) {
      ++used;
      continue;
    }
    if (i < rec.args.size() && rec.args[i].value) continue;
    return who + " missing required argument '" + name_at(i) + "' (pos " + std::to_string(i - skip + 1) + ")";
  }
  if (kwargs != nullptr && !rec.has_kwargs && static_cast<size_t>(PyDict_GET_SIZE(kwargs)) > used) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      const char* k = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
      if (k == nullptr) {
        PyErr_Clear();
        return who + " keywords must be strings";
      }
      bool known = false;
      for (size_t i = std::max(std::min(given, npos), skip); i < std::min(named_end, rec.args.size()); ++i)
        if (rec.args[i].name && std::strcmp(rec.args[i].name, k) == 0) known = true;
      if (!known) return who + " got an unexpected keyword argument '" + cut(k) + "'";
    }
  }
  return std::nullopt;
}

std::string text_signature_of(PyObject* cls) {
  PyObject* sig = PyObject_GetAttrString(cls, "__text_signature__");
  std::string out;
  if (sig != nullptr && PyUnicode_Check(sig)) {
    const char* s = PyUnicode_AsUTF8(sig);
    if (s != nullptr) out = s;
  }
  Py_XDECREF(sig);
  PyErr_Clear();
  return out;
}

// The call form shown in messages, as inspect.signature reads it: the
// docstring's first line when it is one, otherwise the parameters of the
// records (a constructor takes its class's text signature).
const std::string& signature_of(const Record& rec, Guarded& g) {
  if (g.signature) return *g.signature;
  const SignatureSource& src = g.source;
  std::string sig;
  switch (src.kind) {
    case SignatureSource::Kind::Given:
      sig = src.text;
      break;
    case SignatureSource::Kind::Module:
      sig = doc_signature(rec.doc);
      if (sig.empty()) sig = src.text + record_parameters(rec);
      break;
    case SignatureSource::Kind::Init: {
      const std::string class_sig = text_signature_of(src.cls);
      sig = class_sig.empty() ? g.display + record_parameters(rec) : src.text + class_sig;
      break;
    }
    case SignatureSource::Kind::Member: {
      const std::string own = doc_signature(rec.doc);
      sig = own.empty() ? g.display + record_parameters(rec) : src.text + "." + own;
      break;
    }
  }
  return g.signature.emplace(std::move(sig));
}

std::string details(const Record& rec, Guarded& g, PyObject* args, PyObject* kwargs,
                    bool with_receivers = false) {
  std::vector<std::string> shown;
  const size_t given = static_cast<size_t>(PyTuple_GET_SIZE(args));
  for (size_t i = with_receivers ? 0 : g.receivers; i < given; ++i) shown.push_back(describe_argument(PyTuple_GET_ITEM(args, i)));
  if (kwargs != nullptr) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      const char* k = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
      if (k == nullptr) PyErr_Clear();
      shown.push_back((k ? cut(k) : std::string("?")) + "=" + describe_argument(value));
    }
  }
  return "\nSignature: " + signature_of(rec, g) +
         "\nInvoked with: " + (shown.empty() ? "no arguments" : join(shown));
}

PyObject* raise_type_error(const std::string& message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  return nullptr;
}

// The library refused a call that binds: an argument of a C++ type it could
// not convert. Its message is replaced by the short one.
bool is_library_mismatch(const Record& rec) {
  if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  bool mismatch = false;
  if (PyObject* text = value != nullptr ? PyObject_Str(value) : nullptr) {
    const char* t = PyUnicode_AsUTF8(text);
    const std::string prefix = std::string(rec.name ? rec.name : "") + "(): incompatible ";
    mismatch = t != nullptr && std::strncmp(t, prefix.c_str(), prefix.size()) == 0;
    Py_DECREF(text);
  }
  PyErr_Clear();
  if (mismatch) {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
  } else {
    PyErr_Restore(type, value, trace);
  }
  return mismatch;
}

PyObject* guarded_dispatch(PyObject* self, PyObject* args, PyObject* kwargs) {
  const Record* rec = record_of(self);
  auto it = rec != nullptr ? guarded().find(rec) : guarded().end();
  using Dispatch = PyObject* (*)(PyObject*, PyObject*, PyObject*);
  auto dispatch = reinterpret_cast<Dispatch>(reinterpret_cast<void (*)()>(library_dispatcher()));
  if (it == guarded().end()) return dispatch(self, args, kwargs);
  Guarded& g = it->second;
  // Overloads and *args or **kwargs bind in the library's own way: only its
  // answer counts there.
  if (rec->next == nullptr && !rec->has_args && !rec->has_kwargs) {
    if (auto problem = binding_problem(*rec, g, args, kwargs))
      return raise_type_error(*problem + details(*rec, g, args, kwargs));
  }
  PyObject* result = dispatch(self, args, kwargs);
  if (result == nullptr && is_library_mismatch(*rec))
    return raise_type_error(g.display + "(): incompatible argument types" +
                            details(*rec, g, args, kwargs, true));
  return result;
}

// The library's record behind `f` when `f` is still to be guarded.
const Record* unguarded_record(PyObject* f) {
  if (f == nullptr || !PyCFunction_Check(f)) return nullptr;
  const Record* rec = library_record_of(f);
  if (rec == nullptr || rec->is_operator || guarded().count(rec) != 0) return nullptr;
  return rec;
}

void guard_record(PyObject* f, const Record* rec, std::string display, SignatureSource source,
                  size_t receivers) {
  guarded().emplace(rec, Guarded{std::move(display), std::move(source), receivers, std::nullopt});
  // Called through tp_call, which reads the entry at each call.
  auto* cf = reinterpret_cast<PyCFunctionObject*>(f);
  cf->m_ml->ml_meth =
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&guarded_dispatch));
}

void guard(PyObject* f, const std::string& display, SignatureSource source, size_t receivers) {
  if (const Record* rec = unguarded_record(f))
    guard_record(f, rec, display, std::move(source), receivers);
}

// An attribute name made once, for lookups without a new string each time.
PyObject* interned(const char* name) {
  PyObject* s = PyUnicode_InternFromString(name);
  if (s == nullptr) throw py::error_already_set();
  return s;  // kept for the process
}

// The function inside a class attribute, with the leading arguments its
// caller does not pass: instance methods and property accessors get self,
// class methods cls, static methods nothing.
void guard_attribute(PyObject* value, PyObject* cls_obj, const std::string& cls, const char* name) {
  auto guard_callable = [&](PyObject* fn, size_t receivers) {
    if (fn != nullptr && PyInstanceMethod_Check(fn)) fn = PyInstanceMethod_GET_FUNCTION(fn);
    const Record* rec = unguarded_record(fn);
    if (rec == nullptr) return;
    const bool init = std::strcmp(name, "__init__") == 0;
    using Kind = SignatureSource::Kind;
    guard_record(fn, rec, init ? cls : cls + "." + name,
                 SignatureSource{init ? Kind::Init : Kind::Member, cls, cls_obj}, receivers);
  };
  if (PyInstanceMethod_Check(value)) {
    guard_callable(value, 1);
    return;
  }
  if (PyCFunction_Check(value)) {
    guard_callable(value, 0);
    return;
  }
  const bool is_static = PyObject_TypeCheck(value, &PyStaticMethod_Type);
  const bool is_class = PyObject_TypeCheck(value, &PyClassMethod_Type);
  if (is_static || is_class) {
    static PyObject* const func_name = interned("__func__");
    PyObject* fn = PyObject_GetAttr(value, func_name);
    if (fn == nullptr) {
      PyErr_Clear();
      return;
    }
    guard_callable(fn, is_class ? 1 : 0);
    Py_DECREF(fn);
    return;
  }
  if (PyObject_TypeCheck(value, &PyProperty_Type)) {
    static PyObject* const accessors[] = {interned("fget"), interned("fset")};
    for (PyObject* accessor : accessors) {
      PyObject* fn = PyObject_GetAttr(value, accessor);
      if (fn == nullptr) {
        PyErr_Clear();
        continue;
      }
      guard_callable(fn, 1);
      Py_DECREF(fn);
    }
  }
}

}  // namespace

std::string describe_argument(py::handle value) {
  PyObject* o = value.ptr();
  if (o == Py_None || PyBool_Check(o) || PyFloat_CheckExact(o)) {
    if (auto r = repr_of(o)) return *r;
  } else if (PyLong_CheckExact(o)) {
    int overflow = 0;
    (void)PyLong_AsLongLongAndOverflow(o, &overflow);
    if (PyErr_Occurred()) PyErr_Clear();
    if (overflow == 0)
      if (auto r = repr_of(o)) return *r;
    return "<int>";
  } else if (PyUnicode_CheckExact(o)) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(o);
    if (n <= kMaxShownItems)
      if (auto r = repr_of(o)) return *r;
    return sized(o, n, "character");
  } else if (PyBytes_CheckExact(o)) {
    const Py_ssize_t n = PyBytes_GET_SIZE(o);
    if (n <= kMaxShownItems)
      if (auto r = repr_of(o)) return *r;
    return sized(o, n, "byte");
  } else if (PyByteArray_CheckExact(o)) {
    return sized(o, PyByteArray_GET_SIZE(o), "byte");
  } else if (PyList_CheckExact(o) || PyTuple_CheckExact(o) || PyDict_CheckExact(o) || PyAnySet_CheckExact(o)) {
    return sized(o, PyObject_Length(o), "item");
  }
  return "<" + short_type_name(o) + " object>";
}

void guard_function(py::handle fn, const std::string& display, const std::string& signature, size_t receivers) {
  guard(fn.ptr(), display, SignatureSource{SignatureSource::Kind::Given, signature, nullptr},
        receivers);
}

void guard_module_functions(py::module_& m) {
  PyObject* dict = PyModule_GetDict(m.ptr());  // borrowed
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t pos = 0;
  std::vector<std::pair<std::string, PyObject*>> classes;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    if (!PyUnicode_Check(key)) continue;
    const char* k = PyUnicode_AsUTF8(key);
    if (k == nullptr) {
      PyErr_Clear();
      continue;
    }
    if (PyType_Check(value)) {
      classes.emplace_back(k, value);
    } else if (PyCFunction_Check(value)) {
      guard(value, k, SignatureSource{SignatureSource::Kind::Module, k, nullptr}, 0);
    }
  }
  for (const auto& [name, cls] : classes) {
    PyObject* attrs = reinterpret_cast<PyTypeObject*>(cls)->tp_dict;
    if (attrs == nullptr) continue;
    PyObject* attr_key = nullptr;
    PyObject* attr = nullptr;
    Py_ssize_t apos = 0;
    while (PyDict_Next(attrs, &apos, &attr_key, &attr)) {
      const char* an = PyUnicode_Check(attr_key) ? PyUnicode_AsUTF8(attr_key) : nullptr;
      if (an == nullptr) {
        PyErr_Clear();
        continue;
      }
      guard_attribute(attr, cls, name, an);
    }
  }
}

}  // namespace vostrel::py_bind
