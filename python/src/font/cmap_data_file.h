// CMap and to-Unicode data files: gzip around one JSON object, found along a
// list of directories. Nothing here touches Python; the CMapDB class turns
// the errors into exceptions.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "font/cmap.h"

namespace vostrel::py_bind::font {

// Objects are std::map: keys are visited in byte order and a repeated key
// keeps its last value. Unsigned, negative and fractional numbers stay apart.
using Json = nlohmann::json;

// Data files are read through a buffer of this size.
inline constexpr size_t kDataFileReadSize = 32 * 1024;

struct DataFileError {
  enum class Kind { Open, Parse };
  Kind kind;
  // The system's error text, or the decompressor's or JSON reader's.
  std::string text;
};

// The canonical path of the first `dir / file_name` that exists and whose
// canonical path lies inside the canonical path of its directory (component
// by component); nullopt when none does. Candidates failing a check are
// skipped silently.
std::optional<std::filesystem::path> find_data_file(const std::vector<std::filesystem::path>& dirs,
                                                    const std::string& file_name);

// Whether canonical `path` lies inside canonical `dir`.
bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& dir);

// Opens `path` and parses its gzip-compressed content as one JSON value,
// followed by nothing but white space.
std::variant<Json, DataFileError> read_json_gz(const std::filesystem::path& path);

// Walks a CODE2CID tree into `cmap`; the message of the first fault, if any.
// The walk keeps its own stack: any depth loads.
std::optional<std::string> parse_code2cid_json(const Json& tree, CMap& cmap);

// A CID2UNICHR_H / CID2UNICHR_V object as CID to text, or the message of its
// first fault.
std::variant<std::map<uint32_t, std::string>, std::string> parse_cid2unichr_json(const Json& object);

// "+"? followed by one or more ASCII digits with a value up to `max`.
std::optional<uint64_t> parse_decimal_key(const std::string& key, uint64_t max);

}  // namespace vostrel::py_bind::font
