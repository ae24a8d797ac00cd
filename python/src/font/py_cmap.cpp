/*
 * Wraps the core's character maps as Python classes and builds the tuples and dicts they return. A
 * method first gets its wrapper through initialized_value, then holds a SharedUse on the wrapper's
 * counter while it reads the inner map. Dict properties go through a CachedObject, which calls the
 * builder when it has no dict yet. The functions after the anonymous namespace let other bindings
 * turn core maps into Python objects, add codes to a code tree and register the classes.
 */
#include "font/py_cmap.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "convert/py_text.h"
#include "lib/arg_convert.h"
#include "lib/byte_buffer.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind {

namespace font {

namespace {

py::tuple cids_to_tuple(const std::vector<uint32_t>& cids) {
  py::tuple out(cids.size());
  for (size_t i = 0; i < cids.size(); ++i) {
    PyObject* cid = PyLong_FromUnsignedLong(cids[i]);
    if (cid == nullptr) throw py::error_already_set();
    // PyTuple_SET_ITEM takes over the new reference, so there is no decref here. If a later int
    // cannot be made, the tuple is released with its remaining slots null, which Python allows.
    PyTuple_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), cid);
  }
  return out;
}

py::str attr_text(const std::string& text) { return convert::utf8_lossy_str(text); }

// Gives "<CMap: H>" for a map whose CMapName is H, and "<CMap: ?>" when the attribute is absent.
py::str repr_of(const char* cls, const std::unordered_map<std::string, std::string>& attrs) {
  auto it = attrs.find("CMapName");
  return py::str(std::string("<") + cls + ": ") + (it == attrs.end() ? py::str("?") : attr_text(it->second)) +
         py::str(">");
}

py::dict attrs_dict(const std::unordered_map<std::string, std::string>& attrs) {
  py::dict d;
  for (const auto& [key, value] : attrs) d[attr_text(key)] = attr_text(value);
  return d;
}

// Codes of one range, expanded when both ends are one or two bytes long;
// otherwise only the start code. CIDs wrap as the decoder's do.
void insert_range(const py::dict& root, const Bytes& start, const Bytes& end, uint32_t first_cid) {
  // For equal lengths byte order is numeric order, so this drops reversed ranges. It matters most
  // for codes of three or more bytes, where the start code would otherwise be inserted below.
  if (start.size() == end.size() && std::lexicographical_compare(end.begin(), end.end(), start.begin(), start.end()))
    return;
  if (start.size() == end.size() && (start.size() == 1 || start.size() == 2)) {
    const uint32_t lo = CMap::bytes_to_u32(start);
    const uint32_t hi = CMap::bytes_to_u32(end);
    // Two bytes put `hi` at 65535 or less, so the 32-bit counter can step past it and the loop
    // ends after at most 65536 codes.
    for (uint32_t v = lo; v <= hi; ++v) {
      // The code is rebuilt with its high byte first. The range 81 40 to 81 42 with first CID 633
      // gives 633, 634 and 635 under the keys 129, then 64, 65 and 66. A one-byte code uses the
      // second array element alone.
      const uint8_t code[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
      const ByteView view = start.size() == 1 ? ByteView(code + 1, 1) : ByteView(code, 2);
      insert_code2cid(root, view, first_cid + (v - lo));
    }
    return;
  }
  // Reached for longer codes and for ends of different lengths. A four-byte range could cover
  // billions of codes, so it is not expanded and the dict shows its first code only.
  insert_code2cid(root, start, first_cid);
}

py::dict code2cid_dict(const CMap& cmap) {
  py::dict root;
  // Ranges are inserted after the single codes, so in this dict a code found in both carries the
  // CID from the range.
  for (const auto& [code, cid] : cmap.explicit_mappings()) insert_code2cid(root, code, cid);
  for (const auto& [start, end, first_cid] : cmap.range_entries()) insert_range(root, start, end, first_cid);
  return root;
}

py::dict cid2unichr_dict(const std::map<uint32_t, std::string>& data) {
  py::dict d;
  for (const auto& [cid, text] : data) d[py::int_(cid)] = py::str(text);
  return d;
}

// Shared by the classes that can decode; T needs an `inner` with decode_all and a `use` counter.
// The lambda keeps the `label` pointer, not a copy, so callers must pass a string that lives as
// long as the module, such as a literal.
template <class T>
void def_decode(py::class_<T>& cls, const char* label) {
  cls.def(
      "decode",
      [label](py::handle self, py::handle data) {
        T& value = initialized_value<T>(self);
        SharedUse use(value.use);
        // The input is copied first, so decoding does not depend on the Python buffer staying
        // unchanged.
        const Bytes bytes = bytes_from_py(data, label);
        return cids_to_tuple(value.inner.decode_all(ByteView(bytes.data(), bytes.size())));
      },
      py::arg("data"), "decode(self, data)\n--\n\nThe CIDs of a byte string, in order.");
}

// IdentityCMap and IdentityCMapByte: the same face over their decoders.
template <class T, class Core>
void register_identity_class(py::module_& m, const char* name, const char* doc, const char* label) {
  py::class_<T> cls(m, name, doc);
  cls.def(py::init([](py::handle vertical) { return T{Core(to_strict_bool(vertical, "vertical")), {}}; }),
          py::arg("vertical") = false, "__init__(self, vertical=False)\n--\n\n");
  def_decode(cls, label);
  add_name(m, name, cls);
}

void register_cmap(py::module_& m) {
  // The cached dicts are mutable and reach Python code, so a caller can store the map inside its
  // own dict and form a reference cycle. A new CachedObject member belongs in this list as well.
  py::class_<PyCMap> cls(m, "CMap", "CMap()\n--\n\nCode-to-CID map.",
                         gc_cached_objects<PyCMap, &PyCMap::attrs_cache, &PyCMap::code2cid_cache>());
  // A map made from Python starts empty; filled ones are made by cmap_to_py.
  cls.def(py::init([] { return std::make_unique<PyCMap>(CMap()); }), "__init__(self)\n--\n\n");
  def_decode(cls, "CMap.decode");
  cls.def_property_readonly(
      "attrs",
      [](py::handle self) {
        PyCMap& value = initialized_value<PyCMap>(self);
        SharedUse use(value.use);
        // Later reads return the same dict, so a caller's edits to it stay visible there, but they
        // do not reach the inner map or change decoding.
        return value.attrs_cache.get_or_build([&] { return attrs_dict(value.inner.attrs()); });
      },
      "The attributes (CMapName, WMode, ...) as a dict of str.");
  cls.def_property_readonly(
      "code2cid",
      [](py::handle self) {
        PyCMap& value = initialized_value<PyCMap>(self);
        SharedUse use(value.use);
        return value.code2cid_cache.get_or_build([&] { return code2cid_dict(value.inner); });
      },
      "The codes as a tree of dicts keyed by byte value, with CIDs at the leaves.");
  cls.def("__repr__", [](py::handle self) {
    PyCMap& value = initialized_value<PyCMap>(self);
    SharedUse use(value.use);
    return repr_of("CMap", value.inner.attrs());
  });
  add_name(m, "CMap", cls);
}

void register_unicode_map(py::module_& m) {
  py::class_<PyUnicodeMap> cls(m, "UnicodeMap", "UnicodeMap()\n--\n\nCID-to-Unicode map.",
                               gc_cached_objects<PyUnicodeMap, &PyUnicodeMap::cid2unichr_cache>());
  cls.def(py::init([] { return std::make_unique<PyUnicodeMap>(UnicodeMap(), std::map<uint32_t, std::string>()); }),
          "__init__(self)\n--\n\n");
  cls.def(
      "get_unichr",
      [](py::handle self, py::handle cid) -> py::object {
        PyUnicodeMap& value = initialized_value<PyUnicodeMap>(self);
        const uint32_t c = to_u32(cid, "cid");
        SharedUse use(value.use);
        std::optional<std::string> text = value.inner.get_unichr(c);
        if (!text) return py::none();
        return attr_text(*text);
      },
      py::arg("cid"), "get_unichr(self, cid)\n--\n\nThe text of a CID, or None.");
  cls.def_property_readonly(
      "cid2unichr",
      [](py::handle self) {
        PyUnicodeMap& value = initialized_value<PyUnicodeMap>(self);
        SharedUse use(value.use);
        // Built from the stored table, not from `inner`, which get_unichr uses. Whoever creates
        // the object must give both the same entries for the two to agree.
        return value.cid2unichr_cache.get_or_build([&] { return cid2unichr_dict(value.cid2unichr_data); });
      },
      "The entries read from the data file, as a dict of int to str.");
  cls.def("__repr__", [](py::handle self) {
    PyUnicodeMap& value = initialized_value<PyUnicodeMap>(self);
    SharedUse use(value.use);
    return repr_of("UnicodeMap", value.inner.attrs());
  });
  add_name(m, "UnicodeMap", cls);
}

}  // namespace

Bytes bytes_from_py(const py::handle& data, const char* label) {
  std::optional<Bytes> bytes = copy_unsigned_bytes(data);
  // Only a missing result is an error. An empty bytes object gives empty Bytes and decodes as an
  // empty string.
  if (!bytes) throw py::type_error(std::string(label) + " expects a bytes-like object");
  return std::move(*bytes);
}

void insert_code2cid(const py::dict& root, ByteView code, uint32_t cid) {
  if (code.empty()) return;
  // `level` is a second reference to the same dict, so writes through it change the caller's tree.
  py::dict level = root;
  // Walks every byte but the last, creating dicts as needed. Writing the test as i + 1 < size
  // avoids subtracting from an unsigned size.
  for (size_t i = 0; i + 1 < code.size(); ++i) {
    py::int_ key(code[i]);
    // The result is a borrowed reference, and null means either a missing key or a failed lookup,
    // so the pending error has to be checked before a child is added.
    PyObject* found = PyDict_GetItemWithError(level.ptr(), key.ptr());
    if (found == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      py::dict child;
      // The child is stored in its parent before `level` moves on to it; in the other order it
      // would be put into itself.
      level[key] = child;
      level = std::move(child);
    } else if (PyDict_Check(found)) {
      level = py::reinterpret_borrow<py::dict>(found);
    } else {
      throw py::type_error(std::string("'") + Py_TYPE(found)->tp_name + "' object cannot be converted to 'PyDict'");
    }
  }
  // The last byte holds the CID, so code 81 40 with CID 633 becomes {129: {64: 633}}. Inserting a
  // code again replaces its earlier value.
  level[py::int_(code.back())] = py::int_(cid);
}

py::object cmap_to_py(CMap cmap) { return py::cast(std::make_unique<PyCMap>(std::move(cmap))); }

py::object unicode_map_to_py(UnicodeMap map, std::map<uint32_t, std::string> data) {
  return py::cast(std::make_unique<PyUnicodeMap>(std::move(map), std::move(data)));
}

// The source is const, so whichever alternative it holds is copied into the new wrapper. The last
// line relies on IdentityCMapByte being the one alternative left; std::get would throw for
// another.
py::object dyn_cmap_to_py(const DynCMap& cmap) {
  if (const auto* c = std::get_if<CMap>(&cmap)) return cmap_to_py(*c);
  if (const auto* id = std::get_if<IdentityCMap>(&cmap)) return py::cast(PyIdentityCMap{*id, {}});
  return py::cast(PyIdentityCMapByte{std::get<IdentityCMapByte>(cmap), {}});
}

void register_cmap_classes(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  register_cmap(m);
  register_identity_class<PyIdentityCMap, IdentityCMap>(
      m, "IdentityCMap", "IdentityCMap(vertical=False)\n--\n\nTwo-byte identity map: each big-endian pair is its CID.",
      "IdentityCMap.decode");
  register_identity_class<PyIdentityCMapByte, IdentityCMapByte>(
      m, "IdentityCMapByte", "IdentityCMapByte(vertical=False)\n--\n\nOne-byte identity map: each byte is its CID.",
      "IdentityCMapByte.decode");
  register_unicode_map(m);
}

}  // namespace font

}  // namespace vostrel::py_bind
