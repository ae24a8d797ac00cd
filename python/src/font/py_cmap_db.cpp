/*
 * Looks up predefined character maps by name and returns them as Python objects. Identity names
 * are answered at once from the name alone. Other names go to load_cmap_json, which asks
 * cmap_directories where to look, reads the compressed JSON and raises a Python error if that
 * fails. The caller then picks its table from the JSON, fills a core map and moves it into a
 * wrapper. The predicates only test the name and read no file.
 */
#include "font/py_cmap_db.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

#include "convert/py_text.h"
#include "font/cmap_db.h"
#include "font/py_cmap.h"
#include "font/unicode_text.h"
#include "lib/arg_convert.h"
#include "lib/module_registry.h"
#include "lib/path_arg.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace vostrel::py_bind {

namespace {

struct PyCMapDB {};

constexpr const char* kDefaultCMapDir = "/usr/share/quorvale/";

// NUL characters are dropped from names before anything else.
std::string normalized_name(const py::handle& name) {
  std::string text = to_str(name, "name");
  // A NUL would end the path early in the system's file calls. Dropping it first also means the
  // identity tests, the file lookup and CMapName all see the same text.
  std::erase(text, '\0');
  return text;
}

// The bytes that name `file` on the file system (str only).
std::string fs_bytes_of(const py::handle& file) {
  if (!PyUnicode_Check(file.ptr()))
    throw py::type_error(std::string("'") + Py_TYPE(file.ptr())->tp_name +
                         "' object cannot be converted to 'PyString'");
  // Uses Python's file system encoding and its error handler, so a path that Python decoded from
  // odd bytes turns back into those same bytes.
  py::bytes encoded = py::reinterpret_steal<py::bytes>(PyUnicode_EncodeFSDefault(file.ptr()));
  if (!encoded) throw py::error_already_set();
  return std::string(encoded);
}

// Takes a Python str, where py::value_error takes C++ text. A path may hold lone surrogates, which
// have no UTF-8 form, so the message has to stay a Python object. The throw picks up the error set
// just before it.
[[noreturn]] void raise_value_error(const py::str& message) {
  PyErr_SetObject(PyExc_ValueError, message.ptr());
  throw py::error_already_set();
}

py::object get_cmap(const py::handle&, const py::handle& name_arg) {
  const std::string name = normalized_name(name_arg);
  const bool vertical_name = CMapDB::is_vertical(name);
  // The identity tests come before the load because these maps are computed and need no data file.
  if (CMapDB::is_identity_cmap(name)) return py::cast(PyIdentityCMap{IdentityCMap(vertical_name), {}});
  if (CMapDB::is_identity_cmap_byte(name))
    return py::cast(PyIdentityCMapByte{IdentityCMapByte(vertical_name), {}});
  const font::Json data = font::load_cmap_json(name);
  const font::Json* code2cid = nullptr;
  if (data.is_object()) {
    auto it = data.find("CODE2CID");
    if (it != data.end()) code2cid = &*it;
  }
  // Past this check `data` is known to be an object, which the flag lookup below relies on.
  if (code2cid == nullptr) throw py::value_error("CODE2CID missing from CMap data");
  bool vertical = vertical_name;
  auto flag = data.find("IS_VERTICAL");
  // A boolean in the file overrides the guess from the name; a value of another type is ignored. A
  // name ending in V whose file says false gives a horizontal map.
  if (flag != data.end() && flag->is_boolean()) vertical = flag->get<bool>();
  CMap cmap;
  cmap.attrs()["CMapName"] = name;
  if (vertical) {
    cmap.set_vertical(true);
    // WMode is set for vertical maps only, so a horizontal map has no such attribute instead of
    // "0".
    cmap.attrs()["WMode"] = "1";
  }
  // The parser fills `cmap` directly. If it reports an error, the throw discards the map with
  // whatever it already holds, so no partial map reaches Python.
  if (std::optional<std::string> error = font::parse_code2cid_json(*code2cid, cmap)) throw py::value_error(*error);
  return font::cmap_to_py(std::move(cmap));
}

py::object get_unicode_map(const py::handle&, const py::handle& name_arg, const py::handle& vertical_arg) {
  std::string name = to_str(name_arg, "name");
  const bool vertical = to_strict_bool(vertical_arg, "vertical");
  std::erase(name, '\0');
  const font::Json data = font::load_cmap_json("to-unicode-" + name);
  // One file can hold the tables for both directions. The argument alone chooses between them; a
  // name ending in V has no effect here.
  const std::string key = vertical ? "CID2UNICHR_V" : "CID2UNICHR_H";
  const font::Json* entries = nullptr;
  if (data.is_object()) {
    auto it = data.find(key);
    if (it != data.end()) entries = &*it;
  }
  if (entries == nullptr) throw py::value_error(key + " missing from Unicode map");
  auto parsed = font::parse_cid2unichr_json(*entries);
  if (auto* error = std::get_if<std::string>(&parsed)) throw py::value_error(*error);
  auto& table = std::get<std::map<uint32_t, std::string>>(parsed);
  UnicodeMap map;
  map.attrs()["CMapName"] = name;
  if (vertical) {
    map.set_vertical(true);
    map.attrs()["WMode"] = "1";
  }
  // The entries are needed twice: in the map for lookups, and as the plain table behind the
  // cid2unichr property. This loop must run before `table` is moved away on the next line.
  for (const auto& [cid, text] : table) map.add_cid2unichr(cid, text);
  return font::unicode_map_to_py(std::move(map), std::move(table));
}

// Registers a classmethod that takes just a name. `fn` is a plain function pointer, so a lambda
// with captures does not fit.
void def_name_method(py::class_<PyCMapDB>& cls, const char* name, py::object (*fn)(const py::handle&, const py::handle&),
                     const char* doc) {
  def_classmethod(cls, name, py::cpp_function(fn, py::name(name), py::arg("cls"), py::pos_only(), py::arg("name"), doc));
}

// The predicate is a template argument, so each one becomes a separate function with the pointer
// type that def_name_method takes.
template <bool (*Predicate)(std::string_view)>
py::object name_predicate(const py::handle&, const py::handle& name) {
  return py::bool_(Predicate(to_str(name, "name")));
}

}  // namespace

namespace font {

std::vector<fs::path> cmap_directories() {
  std::vector<fs::path> dirs;
  const char* env = std::getenv("CMAP_PATH");
  dirs.emplace_back(env != nullptr && font_text::is_valid_utf8(env) ? fs::path(env) : fs::path(kDefaultCMapDir));
  // Once the package is loaded, the import only fetches it from Python's module table. A __file__
  // of /x/quorvale/__init__.py gives the directory /x/quorvale/cmap.
  py::module_ package = py::module_::import("quorvale");
  py::object file = package.attr("__file__");
  dirs.push_back(fs::path(fs_bytes_of(file)).parent_path() / "cmap");
  return dirs;
}

Json load_cmap_json(const std::string& name) {
  const std::vector<fs::path> dirs = cmap_directories();
  const std::optional<fs::path> path = find_data_file(dirs, name + ".json.gz");
  // `name` is the file's base name, so a failed to-Unicode lookup shows the "to-unicode-" prefix
  // in its message.
  if (!path) throw py::key_error("CMap not found: " + name);
  std::variant<Json, DataFileError> read = read_json_gz(*path);
  if (auto* error = std::get_if<DataFileError>(&read)) {
    // Every kind of failure other than Open is reported as a parse failure.
    const char* what = error->kind == DataFileError::Kind::Open ? "failed to open " : "failed to parse ";
    // The reader's text may quote the bad bytes.
    raise_value_error(py::str(what) + path_to_py(path->native()) + py::str(": ") +
                      convert::utf8_lossy_str(error->text));
  }
  // Moves the JSON out of the variant, since copying a large map would duplicate the whole tree.
  return std::get<Json>(std::move(read));
}

void register_cmap_db(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyCMapDB> cls(m, "CMapDB", "Predefined CMaps and to-Unicode maps, read from data files by name.");
  def_name_method(cls, "get_cmap", &get_cmap,
                  "get_cmap(cls, name)\n--\n\nThe code-to-CID map of a name: an identity map, or one read "
                  "from the data file <name>.json.gz.");
  def_classmethod(cls, "get_unicode_map",
                  py::cpp_function(&get_unicode_map, py::name("get_unicode_map"), py::arg("cls"), py::pos_only(),
                                   py::arg("name"), py::arg("vertical") = false,
                                   "get_unicode_map(cls, name, vertical=False)\n--\n\nThe CID-to-Unicode map read "
                                   "from the data file to-unicode-<name>.json.gz."));
  def_name_method(cls, "is_vertical", &name_predicate<&CMapDB::is_vertical>,
                  "is_vertical(cls, name)\n--\n\nWhether the name ends in V.");
  def_name_method(cls, "is_identity_cmap", &name_predicate<&CMapDB::is_identity_cmap>,
                  "is_identity_cmap(cls, name)\n--\n\nIdentity-H, Identity-V, DLIdent-H or DLIdent-V.");
  def_name_method(cls, "is_identity_cmap_byte", &name_predicate<&CMapDB::is_identity_cmap_byte>,
                  "is_identity_cmap_byte(cls, name)\n--\n\nOneByteIdentityH or OneByteIdentityV.");
  def_name_method(cls, "is_cjk_2byte_cmap", &name_predicate<&CMapDB::is_cjk_2byte_cmap>,
                  "is_cjk_2byte_cmap(cls, name)\n--\n\nOne of the two-byte CJK CMap names.");
  add_name(m, "CMapDB", cls);
}

}  // namespace font

}  // namespace vostrel::py_bind
