#include "layout/item_objects.h"

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "layout/lazy_dict.h"
#include "layout/py_values.h"
#include "lib/instance_value.h"

namespace py = pybind11;

namespace vostrel::py_bind::layout {

namespace {

// Dictionary keys, made once and kept for the life of the process (the
// module never runs in a second interpreter).
struct Keys {
  PyObject *x0, *y0, *x1, *y1, *width, *height, *bbox;
  PyObject *adv, *size, *fontname, *matrix, *upright, *mcid, *tag, *text;
  PyObject *non_stroking_color, *stroking_color;
  PyObject *linewidth, *stroke, *fill, *evenodd, *pts;
  PyObject *name, *srcsize, *imagemask, *bits, *colorspace;

  static const Keys& get() {
    static const Keys keys = make();
    return keys;
  }

 private:
  static Keys make() {
    auto k = [](const char* s) {
      PyObject* o = PyUnicode_InternFromString(s);
      if (o == nullptr) throw py::error_already_set();
      return o;
    };
    return Keys{k("x0"), k("y0"), k("x1"), k("y1"), k("width"), k("height"), k("bbox"),
                k("adv"), k("size"), k("fontname"), k("matrix"), k("upright"), k("mcid"),
                k("tag"), k("text"), k("non_stroking_color"), k("stroking_color"),
                k("linewidth"), k("stroke"), k("fill"), k("evenodd"), k("pts"),
                k("name"), k("srcsize"), k("imagemask"), k("bits"), k("colorspace")};
  }
};

void put(const py::dict& d, PyObject* key, const py::object& value) {
  if (PyDict_SetItem(d.ptr(), key, value.ptr()) != 0) throw py::error_already_set();
}

void put_path_colors(const py::dict& d, const PyPathAttrs& a, const Keys& k) {
  put(d, k.non_stroking_color, color_to_py(a.non_stroking_color));
  put(d, k.stroking_color, color_to_py(a.stroking_color));
}

void put_path_style(const py::dict& d, const PyPathAttrs& a, const Keys& k) {
  put(d, k.linewidth, py::float_(a.linewidth));
  put(d, k.stroke, py::bool_(a.stroke));
  put(d, k.fill, py::bool_(a.fill));
}

// The entries after the box set, per class.
void fill_entries(const py::dict& d, const PyLTChar& value) {
  const Keys& k = Keys::get();
  const LTChar& c = value.value();
  put(d, k.adv, py::float_(c.adv));
  put(d, k.size, py::float_(c.size));
  put(d, k.fontname, font_name_to_py(c.fontname()));
  put(d, k.matrix, floats_to_py(c.matrix));
  put(d, k.upright, py::bool_(c.upright()));
  put(d, k.mcid, optional_int(c.mcid()));
  put(d, k.tag, optional_str(c.tag()));
  put(d, k.text, text_to_py(c.text));
  put(d, k.non_stroking_color, color_to_py(c.non_stroking_color()));
  put(d, k.stroking_color, color_to_py(c.stroking_color()));
}

void fill_entries(const py::dict& d, const PyLTRect& r) {
  const Keys& k = Keys::get();
  put_path_style(d, r.attrs, k);
  put_path_colors(d, r.attrs, k);
}

void fill_entries(const py::dict& d, const PyLTLine& l) {
  const Keys& k = Keys::get();
  put(d, k.pts, points_to_py({l.p0, l.p1}));
  put_path_style(d, l.attrs, k);
  put_path_colors(d, l.attrs, k);
}

void fill_entries(const py::dict& d, const PyLTCurve& c) {
  const Keys& k = Keys::get();
  put(d, k.pts, points_to_py(c.pts));
  put_path_style(d, c.attrs, k);
  put(d, k.evenodd, py::bool_(c.evenodd));
  put_path_colors(d, c.attrs, k);
}

void fill_entries(const py::dict& d, const PyLTImage& im) {
  const Keys& k = Keys::get();
  put(d, k.name, text_to_py(im.name));
  put(d, k.srcsize, py::make_tuple(optional_int(im.srcsize.first), optional_int(im.srcsize.second)));
  put(d, k.imagemask, py::bool_(im.imagemask));
  put(d, k.bits, py::int_(im.bits));
  py::list colorspace(im.colorspace.size());
  for (size_t i = 0; i < im.colorspace.size(); ++i) colorspace[i] = text_to_py(im.colorspace[i]);
  put(d, k.colorspace, colorspace);
}

void fill_entries(const py::dict& d, const PyLTFigure& f) {
  const Keys& k = Keys::get();
  put(d, k.name, text_to_py(f.name));
  put(d, k.matrix, floats_to_py(f.matrix));
}

// Text lines and boxes have the box set only.
void fill_entries(const py::dict&, const PyLTContainer&) {}

// The instance dictionary of an object of the module's classes (all have
// one), made when missing; without the attribute look-up by name.
py::dict object_dict(const py::handle& obj) {
  PyObject* d = PyObject_GenericGetDict(obj.ptr(), nullptr);
  if (d == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(d);
}

// Entries the dictionary of a new object of T gets (box set included).
template <class T>
constexpr Py_ssize_t kEntries = std::is_same_v<T, PyLTChar>    ? 17
                                : std::is_same_v<T, PyLTCurve> ? 14
                                : std::is_same_v<T, PyLTLine>  ? 13
                                : std::is_same_v<T, PyLTRect> || std::is_same_v<T, PyLTImage> ? 12
                                : std::is_same_v<T, PyLTFigure> ? 9
                                                                : 7;

// A new instance dictionary for `obj`, made at its final size: filled one by
// one, an empty one would be grown twice for a character.
py::dict sized_dict(const py::handle& obj, Py_ssize_t entries) {
  py::dict d = py::reinterpret_steal<py::dict>(_PyDict_NewPresized(entries));
  if (!d) throw py::error_already_set();
  if (PyObject_GenericSetDict(obj.ptr(), d.ptr(), nullptr) != 0) throw py::error_already_set();
  return d;
}

// x0, y0, x1, y1, width, height and bbox, in this order; the tuple holds the
// same four numbers.
void put_bbox(const py::dict& d, const Box4& box) {
  const Keys& k = Keys::get();
  py::float_ x0(box[0]), y0(box[1]), x1(box[2]), y1(box[3]);
  put(d, k.x0, x0);
  put(d, k.y0, y0);
  put(d, k.x1, x1);
  put(d, k.y1, y1);
  put(d, k.width, py::float_(box[2] - box[0]));
  put(d, k.height, py::float_(box[3] - box[1]));
  put(d, k.bbox, py::make_tuple(x0, y0, x1, y1));
}

template <class T>
struct IsBoxed : std::false_type {};
template <class T>
struct IsBoxed<Boxed<T>> : std::true_type {};

// How objects of T's class are set up here: only when the class has one
// registered type (it is final) and its holder, a unique pointer, fits in
// the object itself. Checked once, on the first object.
enum class Layout { kGeneric, kDirect, kDirectRegistered };

template <class T>
Layout object_layout(py::detail::type_info* info) {
  static const Layout layout = [info] {
    if (py::detail::all_type_info(info->type).size() != 1 || info->holder_size_in_ptrs != 1 ||
        info->type_size != sizeof(T) || py::detail::instance_simple_holder_in_ptrs() < 1) {
      return Layout::kGeneric;
    }
    // A class with a constructor (its __init__ is the library's function,
    // not the type slot's wrapper) ignores a second __init__ only on objects
    // whose value is registered.
    PyObject* init = PyDict_GetItemString(info->type->tp_dict, "__init__");
    const bool constructible = init != nullptr && Py_TYPE(init) != &PyWrapperDescr_Type;
    return constructible ? Layout::kDirectRegistered : Layout::kDirect;
  }();
  return layout;
}

// The value of an object set up without registration, in the interpreter's
// small-object memory: cheaper than the general heap for the million
// characters of a walk. Only `direct_dealloc` frees it, with the lock held.
template <class T>
T* new_small_value(T&& value) {
  static_assert(alignof(T) <= alignof(std::max_align_t));
  void* memory = PyObject_Malloc(sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  try {
    return new (memory) T(std::move(value));
  } catch (...) {
    PyObject_Free(memory);
    throw;
  }
}

template <class T>
void delete_small_value(T* value) {
  std::destroy_at(value);
  PyObject_Free(value);
}

// A new object of T's class owning `value`, and the value it holds. For the
// exact class it is set up here, as the binding library's cast of a unique
// pointer would, but without its per-object look-ups of the class. The
// value's address is registered only for classes with a constructor (see
// object_layout): the module never hands out a pointer to a held item
// value, so the registry, which serves casts of pointers that may already
// have an object, is never asked about one. Such objects are freed by
// `direct_dealloc`.
template <class T>
std::pair<py::object, T*> owned_object(T&& value) {
  py::detail::type_info* info = class_info<T>();
  const Layout layout = info != nullptr ? object_layout<T>(info) : Layout::kGeneric;
  if (layout == Layout::kGeneric) {
    auto owned = std::make_unique<T>(std::move(value));
    T* raw = owned.get();
    return {py::cast(std::move(owned)), raw};
  }
  PyTypeObject* type = info->type;
  // The allocation zeroes the object: no weak references, no patients.
  auto obj = py::reinterpret_steal<py::object>(type->tp_alloc(type, 0));
  if (!obj) throw py::error_already_set();
  auto* inst = reinterpret_cast<py::detail::instance*>(obj.ptr());
  // The holder is a unique pointer as for any object of the class; for a
  // small value `direct_dealloc` takes it back before the value is freed.
  T* raw = layout == Layout::kDirect ? new_small_value(std::move(value)) : new T(std::move(value));
  inst->simple_layout = true;
  inst->owned = true;
  inst->simple_value_holder[0] = raw;
  new (&inst->simple_value_holder[1]) std::unique_ptr<T>(raw);
  if (layout == Layout::kDirectRegistered) {
    // Registered first: should that fail, the library frees the value.
    py::detail::register_instance(inst, raw, info);
    inst->simple_instance_registered = true;
  }
  inst->simple_holder_constructed = true;
  return {std::move(obj), raw};
}

// Kinds whose objects get their dictionary when first needed (lazy_dict.h).
template <class T>
constexpr bool kLazyDict = std::is_same_v<T, PyLTChar> || std::is_same_v<T, PyLTAnno> ||
                           std::is_base_of_v<PyLTContainer, T> || std::is_same_v<T, PyLTRect> ||
                           std::is_same_v<T, PyLTLine> || std::is_same_v<T, PyLTCurve>;

// The dictionary entries of an object of T's class holding `held`.
template <class T>
void fill_dict(const py::handle& obj, const T& held) {
  if constexpr (std::is_same_v<T, PyLTAnno>) {
    put(object_dict(obj), Keys::get().text, text_to_py(held.text));
  } else if constexpr (!std::is_same_v<T, PyLTPage>) {
    py::dict d = sized_dict(obj, kEntries<T>);
    put_bbox(d, held.bbox);
    fill_entries(d, held);
  }
}

template <class T>
py::object new_object(T&& value) {
  static_assert(!std::is_reference_v<T>);
  auto [obj, held] = owned_object(std::move(value));
  if constexpr (kLazyDict<T>) {
    held->dict_pending = true;
  } else {
    fill_dict(obj, *held);
  }
  return std::move(obj);
}

// The dealloc slot the binding library gave T's class.
template <class T>
destructor library_dealloc = nullptr;

// Frees an object set up by `owned_object` without registering its value
// (so holding a small value); any other (registered, or never given a
// value) goes to the binding library's slot. The steps and their order are
// the library's; the value's destructor runs no Python code, as item values
// hold no Python object.
template <class T>
void direct_dealloc(PyObject* self) {
  auto* inst = reinterpret_cast<py::detail::instance*>(self);
  if (!inst->simple_layout || !inst->simple_holder_constructed || inst->simple_instance_registered) {
    library_dealloc<T>(self);
    return;
  }
  PyTypeObject* type = Py_TYPE(self);
  auto* holder = reinterpret_cast<std::unique_ptr<T>*>(&inst->simple_value_holder[1]);
  delete_small_value(holder->release());
  std::destroy_at(holder);
  inst->simple_holder_constructed = false;
  inst->simple_value_holder[0] = nullptr;
  if (inst->weakrefs != nullptr) PyObject_ClearWeakRefs(self);
  if (PyObject** dict = _PyObject_GetDictPtr(self)) Py_CLEAR(*dict);
  if (inst->has_patients) py::detail::clear_patients(self);
  type->tp_free(self);
  Py_DECREF(type);
}

template <class T>
void use_direct_dealloc() {
  py::detail::type_info* info = class_info<T>();
  if (info == nullptr || library_dealloc<T> != nullptr) return;
  library_dealloc<T> = info->type->tp_dealloc;
  info->type->tp_dealloc = &direct_dealloc<T>;
}

}  // namespace

void use_direct_deallocs() {
  use_direct_dealloc<PyLTChar>();
  use_direct_dealloc<PyLTAnno>();
  use_direct_dealloc<PyLTRect>();
  use_direct_dealloc<PyLTLine>();
  use_direct_dealloc<PyLTCurve>();
  use_direct_dealloc<PyLTTextLineHorizontal>();
  use_direct_dealloc<PyLTTextLineVertical>();
  use_direct_dealloc<PyLTTextBoxHorizontal>();
  use_direct_dealloc<PyLTTextBoxVertical>();
  use_direct_dealloc<PyLTImage>();
  use_direct_dealloc<PyLTFigure>();
  use_direct_dealloc<PyLTPage>();
  use_direct_dealloc<PyLTPageIter>();
}

template <class T>
bool fill_pending_dict(PyObject* obj) {
  T* held = constructed_value<T>(obj);
  if (held == nullptr || !held->dict_pending) return true;
  held->dict_pending = false;
  try {
    fill_dict(obj, *held);
  } catch (py::error_already_set& e) {
    e.restore();
    return false;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
  return true;
}

template bool fill_pending_dict<PyLTChar>(PyObject*);
template bool fill_pending_dict<PyLTAnno>(PyObject*);
template bool fill_pending_dict<PyLTTextLineHorizontal>(PyObject*);
template bool fill_pending_dict<PyLTTextLineVertical>(PyObject*);
template bool fill_pending_dict<PyLTTextBoxHorizontal>(PyObject*);
template bool fill_pending_dict<PyLTTextBoxVertical>(PyObject*);
template bool fill_pending_dict<PyLTRect>(PyObject*);
template bool fill_pending_dict<PyLTLine>(PyObject*);
template bool fill_pending_dict<PyLTCurve>(PyObject*);

py::dict instance_dict(const py::handle& obj) {
  py::object d = py::getattr(obj, "__dict__");
  if (!PyDict_Check(d.ptr())) {
    PyErr_SetString(PyExc_TypeError, ("'" + std::string(Py_TYPE(d.ptr())->tp_name) +
                                      "' object cannot be converted to 'PyDict'")
                                         .c_str());
    throw py::error_already_set();
  }
  return py::reinterpret_borrow<py::dict>(d);
}

void set_bbox_attrs(const py::handle& obj, const Box4& box) { put_bbox(instance_dict(obj), box); }

py::object item_to_object(PyLTItem item) {
  return std::visit(
      [](auto&& value) {
        if constexpr (IsBoxed<std::decay_t<decltype(value)>>::value) {
          // Boxed values are shared by every pass: the object gets a copy.
          return new_object(std::remove_const_t<std::remove_reference_t<decltype(*value)>>(*value));
        } else {
          return new_object(std::move(value));
        }
      },
      std::move(item.value));
}

py::object page_to_object(PyLTPage page) { return new_object(std::move(page)); }

py::object char_to_object(PyLTChar&& value) { return new_object(std::move(value)); }

py::list pages_to_py(std::vector<LTPage> pages) {
  py::list out(pages.size());
  for (size_t i = 0; i < pages.size(); ++i) out[i] = page_to_object(ltpage_to_py(std::move(pages[i])));
  return out;
}

py::object make_iterator(ItemList items) {
  return owned_object(PyLTPageIter{std::move(items), 0, {}}).first;
}

}  // namespace vostrel::py_bind::layout
