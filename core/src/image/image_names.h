// Name tests of image export: which filter a name stands for, and which
// device colour space a colour-space name stands for. Filter names are
// compared ignoring ASCII case.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vostrel::image {

bool is_dct_decode(std::string_view name);    // "DCTDecode", "DCT"
bool is_jpx_decode(std::string_view name);    // "JPXDecode", "JPX"
bool is_jbig2_decode(std::string_view name);  // "JBIG2Decode" only

// True when a filter of that name is stored in a format image viewers read,
// so export writes its data as it is.
inline bool is_passthrough_format(std::string_view name) {
  return is_dct_decode(name) || is_jpx_decode(name) || is_jbig2_decode(name);
}

// `name` equals `full` exactly, or `abbreviation` ignoring ASCII case.
bool matches_colorspace(std::string_view name, std::string_view full, std::string_view abbreviation);
bool is_device_gray_name(std::string_view name);  // "DeviceGray", "G"
bool is_device_rgb_name(std::string_view name);   // "DeviceRGB", "RGB"
bool is_device_cmyk_name(std::string_view name);  // "DeviceCMYK", "CMYK"

// Whether some name of the list passes `test`.
bool any_name(std::span<const std::string> names, bool (*test)(std::string_view));

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view s);

}  // namespace vostrel::image
