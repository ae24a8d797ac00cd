// _vostrel.CMap, IdentityCMap, IdentityCMapByte and UnicodeMap: read-only
// wrappers of the core's character maps. The dict properties are built once
// per object and then handed out again as the same dict.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <string>

#include "font/cmap.h"
#include "font/identity_cmap.h"
#include "font/identity_cmap_byte.h"
#include "font/pdf_cid_font.h"
#include "font/unicode_map.h"
#include "lib/object_cache.h"
#include "lib/use_counter.h"
#include "model/shared_bytes.h"

namespace vostrel::py_bind {

struct PyCMap {
  explicit PyCMap(CMap cmap) : inner(std::move(cmap)) {}
  CMap inner;
  CachedObject attrs_cache;
  CachedObject code2cid_cache;
  UseCounter use;
};

struct PyIdentityCMap {
  IdentityCMap inner;
  UseCounter use;
};

struct PyIdentityCMapByte {
  IdentityCMapByte inner;
  UseCounter use;
};

struct PyUnicodeMap {
  PyUnicodeMap(UnicodeMap map, std::map<uint32_t, std::string> data)
      : inner(std::move(map)), cid2unichr_data(std::move(data)) {}
  UnicodeMap inner;
  // The entries read from a data file, as the cid2unichr property shows them.
  std::map<uint32_t, std::string> cid2unichr_data;
  CachedObject cid2unichr_cache;
  UseCounter use;
};

namespace font {

// A copy of the bytes of `data` (single unsigned bytes); TypeError
// "<label> expects a bytes-like object" otherwise.
Bytes bytes_from_py(const pybind11::handle& data, const char* label);

// Adds `code` (one int key per byte) with its CID to a code dict tree.
// TypeError when a shorter code already sits on the path.
void insert_code2cid(const pybind11::dict& root, ByteView code, uint32_t cid);

// New Python objects of this group's classes.
pybind11::object cmap_to_py(CMap cmap);
pybind11::object unicode_map_to_py(UnicodeMap map, std::map<uint32_t, std::string> data);
// The code-to-CID map of a font as a new object, sharing nothing with it.
pybind11::object dyn_cmap_to_py(const DynCMap& cmap);

// CMap, IdentityCMap, IdentityCMapByte, UnicodeMap, in that order.
void register_cmap_classes(pybind11::module_& m);

}  // namespace font

}  // namespace vostrel::py_bind
