/*
 * Looks up and adds converted objects under a lock, arranged so that Python references are
 * released outside it. A broken store finds nothing and keeps nothing.
 */
#include "convert/resolved_objects.h"

#include <utility>

namespace py = pybind11;

namespace vostrel::py_bind::convert {

py::object ResolvedObjects::find(uint32_t objid, bool kid, bool rootless) {
  auto tables = tables_.lock();
  if (tables.broken()) return py::object();
  auto& table = rootless ? tables->rootless : tables->any;
  // Object 7 has key 14, or 15 as a kid.
  auto hit = table.find(kid_key(objid, kid));
  return hit == table.end() ? py::object() : hit->second;
}

py::object ResolvedObjects::store(uint32_t objid, bool kid, bool rootless, py::object value) {
  const uint64_t key = kid_key(objid, kid);
  py::object result;
  {
    auto tables = tables_.lock();
    if (tables.broken()) return value;
    auto& table = rootless ? tables->rootless : tables->any;
    result = table.try_emplace(key, value).first->second;
    // A rootless conversion serves nested references too.
    if (rootless) tables->any.try_emplace(key, result);
  }
  return result;  // `value`, when not kept, is released after the lock
}

void ResolvedObjects::clear() {
  Tables dropped;
  {
    auto tables = tables_.lock();
    // Releasing objects can run finalizers that come back to this store, so the old tables are
    // destroyed after the unlock.
    std::swap(dropped, *tables);
  }
}

}  // namespace vostrel::py_bind::convert
