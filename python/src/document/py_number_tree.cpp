/*
 * Flattens a number tree made of Python dicts, sequences and reference-like objects into (key,
 * value) pairs and exposes it as a Python class. number_tree_entries keeps a stack of kid
 * sequences and hands each node to Walk, which drops nodes already entered, collects the Nums
 * pairs and returns the Kids to descend into. Reading the values, looking up a key and iterating
 * each run a fresh walk from the stored root under a SharedUse.
 */
#include "document/py_number_tree.h"

#include <optional>
#include <unordered_set>

#include "lib/arg_convert.h"
#include "lib/gc_members.h"
#include "lib/instance_value.h"
#include "lib/module_registry.h"

namespace py = pybind11;

namespace vostrel::py_bind::document {

namespace {

bool has_attr(py::handle obj, const char* name) {
  PyObject* value = PyObject_GetAttrString(obj.ptr(), name);
  if (value != nullptr) {
    Py_DECREF(value);
    return true;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  return false;
}

// The host's 64-bit integer reading (ints and __index__); nothing, with no
// error pending, for anything else.
std::optional<int64_t> as_i64(py::handle obj) {
  const long long v = PyLong_AsLongLong(obj.ptr());
  // -1 is also a valid integer, so only the pending error marks a failure. An int beyond 64 bits
  // fails here too and counts as no integer.
  if (v == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

// d[key] for a dict (subclasses read as plain dicts); null when absent.
py::object dict_item(py::handle d, const char* key) {
  // The result is a borrowed reference, and null stands both for a missing key and for a failed
  // lookup; the pending error tells them apart.
  PyObject* value = PyDict_GetItemWithError(d.ptr(), py::str(key).ptr());
  if (value == nullptr && PyErr_Occurred()) throw py::error_already_set();
  return py::reinterpret_borrow<py::object>(value);
}

// A failing length counts as none.
Py_ssize_t length_or_zero(py::handle seq) {
  const Py_ssize_t n = PySequence_Size(seq.ptr());
  if (n < 0) {
    PyErr_Clear();
    return 0;
  }
  return n;
}

py::object item(py::handle seq, Py_ssize_t i) {
  // Unlike a failing length, a failing item is raised, for example the IndexError of a list that
  // shrank after its length was read.
  PyObject* value = PySequence_GetItem(seq.ptr(), i);
  if (value == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(value);
}

// The value under `key` of a dict node, resolved, when it is a sequence.
py::object sequence_entry(py::handle node, const char* key) {
  py::object value = dict_item(node, key);
  if (!value) return {};
  value = resolve_pdf_obj(value);
  if (!PySequence_Check(value.ptr())) return {};
  return value;
}

class Walk {
 public:
  bool full() const { return entries.size() >= kMaxNumberTreeEntries; }

  // Enters one node: its Nums pairs are collected; the result is its Kids
  // sequence to descend into, or null.
  py::object enter(py::handle node) {
    std::optional<int64_t> objid;
    // The objid is checked before resolving, so a repeated reference costs no second resolve(). A
    // reference whose objid is not an integer leaves `objid` empty and is tracked by the identity
    // of its dict instead.
    if (is_pdf_obj_ref(node)) {
      py::object id = node.attr("objid");
      objid = as_i64(id);
      if (objid && !visited_objids_.insert(*objid).second) return {};
    }
    py::object resolved = resolve_pdf_obj(node);
    if (!PyDict_Check(resolved.ptr())) return {};
    if (!objid) {
      // Held, so that its address cannot be reused during the walk.
      if (!visited_dicts_.insert(resolved.ptr()).second) return {};
      held_.push_back(resolved);
    }
    collect_nums(resolved);
    return sequence_entry(resolved, "Kids");
  }

  std::vector<std::pair<int64_t, py::object>> entries;

 private:
  void collect_nums(py::handle node) {
    py::object nums = sequence_entry(node, "Nums");
    if (!nums) return;
    const Py_ssize_t n = length_or_zero(nums);
    // Starting at 1 drops a trailing key without a value: with n = 5, i takes 1 and 3, which reads
    // the pairs (0, 1) and (2, 3) and ignores item 4. A key that is no integer skips only its own
    // pair, and values are stored unresolved.
    for (Py_ssize_t i = 1; i < n && !full(); i += 2) {
      std::optional<int64_t> key = as_i64(resolve_pdf_obj(item(nums, i - 1)));
      if (key) entries.emplace_back(*key, item(nums, i));
    }
  }

  std::unordered_set<int64_t> visited_objids_;
  std::unordered_set<PyObject*> visited_dicts_;
  std::vector<py::object> held_;
};

py::list entries_to_py(py::handle root) {
  py::list out;
  for (auto& [key, value] : number_tree_entries(root)) out.append(py::make_tuple(key, std::move(value)));
  return out;
}

}  // namespace

bool is_pdf_obj_ref(py::handle obj) { return has_attr(obj, "objid") && has_attr(obj, "resolve"); }

py::object resolve_pdf_obj(py::handle obj) {
  py::object current = py::reinterpret_borrow<py::object>(obj);
  // The limit is tested before the call, so a chain whose 256th resolve() gives a plain object
  // still yields that object.
  for (size_t steps = 0; is_pdf_obj_ref(current); ++steps) {
    if (steps == kMaxResolveSteps) return py::none();
    PyObject* next = PyObject_CallMethod(current.ptr(), "resolve", nullptr);
    if (next == nullptr) {
      PyErr_Clear();
      return py::none();
    }
    current = py::reinterpret_steal<py::object>(next);
  }
  return current;
}

std::vector<std::pair<int64_t, py::object>> number_tree_entries(py::handle root) {
  // Depth first with an explicit stack of (kids, length, next index), so
  // that a deep tree cannot exhaust the native stack.
  struct Frame {
    py::object kids;
    Py_ssize_t length;
    Py_ssize_t next;
  };
  Walk walk;
  std::vector<Frame> stack;
  auto descend = [&stack](py::object kids) {
    if (!kids) return;
    const Py_ssize_t n = length_or_zero(kids);
    stack.push_back(Frame{std::move(kids), n, 0});
  };
  descend(walk.enter(root));
  while (!stack.empty() && !walk.full()) {
    // `top` must not be used after descend(), whose push_back may move the frames. The index is
    // advanced first, so the walk goes on with the next kid once this one's subtree is done.
    Frame& top = stack.back();
    if (top.next >= top.length) {
      stack.pop_back();
      continue;
    }
    py::object kid = item(top.kids, top.next++);
    descend(walk.enter(kid));
  }
  return std::move(walk.entries);
}

void register_number_tree(py::module_& m) {
  py::options options;
  options.disable_function_signatures();
  py::class_<PyNumberTree> cls(m, "NumberTree", "NumberTree(obj)\n--\n\nNumber tree for PDF name/number trees.",
                               gc_members<PyNumberTree, &PyNumberTree::obj>());
  cls.def(py::init([](py::object obj) { return PyNumberTree{std::move(obj), {}}; }), py::arg("obj"),
          "__init__(self, obj)\n--\n\n");
  cls.def_property_readonly("values", [](py::handle self) {
    PyNumberTree& t = initialized_value<PyNumberTree>(self);
    SharedUse use(t.use);
    return entries_to_py(t.obj);
  });
  cls.def(
      "lookup",
      [](py::handle self, py::object key) -> py::object {
        PyNumberTree& t = initialized_value<PyNumberTree>(self);
        const int64_t k = to_i64(key, "key");
        SharedUse use(t.use);
        // The walk completes before the search, and the first match in walk order wins when a key
        // occurs twice.
        for (auto& [entry_key, value] : number_tree_entries(t.obj))
          if (entry_key == k) return std::move(value);
        return py::none();
      },
      py::arg("key"), "lookup(self, key)\n--\n\n");
  cls.def(
      "__iter__",
      [](py::handle self) {
        PyNumberTree& t = initialized_value<PyNumberTree>(self);
        SharedUse use(t.use);
        // The iterator runs over a finished list, so the use ends before the caller takes the
        // first pair.
        return py::iter(entries_to_py(t.obj));
      },
      "__iter__(self)\n--\n\n");
  add_name(m, "NumberTree", cls);
}

}  // namespace vostrel::py_bind::document
