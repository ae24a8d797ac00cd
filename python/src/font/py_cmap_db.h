// _vostrel.CMapDB: the predefined CMaps by name. CMaps and to-Unicode maps
// are read from data files found along the search path at every call.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font/cmap_data_file.h"

namespace vostrel::py_bind::font {

// CMAP_PATH (unchanged, empty included) or "/usr/share/quorvale/" when it is
// unset or not UTF-8, then "cmap" beside quorvale's __file__. Importing the
// package may raise.
std::vector<std::filesystem::path> cmap_directories();

// The parsed data file "<name>.json.gz". KeyError "CMap not found: <name>",
// ValueError "failed to open ..." / "failed to parse ...".
Json load_cmap_json(const std::string& name);

void register_cmap_db(pybind11::module_& m);

}  // namespace vostrel::py_bind::font
