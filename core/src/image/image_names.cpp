/*
 * Decides what a filter or colour-space name means by comparing it with fixed spellings. Case
 * folding covers A to Z only and ignores the locale, so the results do not vary with the process
 * settings.
 */
#include "image/image_names.h"

namespace vostrel::image {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Equal lengths let one index serve both strings in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

bool is_dct_decode(std::string_view name) {
  return equals_ignoring_case(name, "dctdecode") || equals_ignoring_case(name, "dct");
}

bool is_jpx_decode(std::string_view name) {
  return equals_ignoring_case(name, "jpxdecode") || equals_ignoring_case(name, "jpx");
}

bool is_jbig2_decode(std::string_view name) { return equals_ignoring_case(name, "jbig2decode"); }

bool matches_colorspace(std::string_view name, std::string_view full, std::string_view abbreviation) {
  // Full names are case-sensitive and short ones are not: "Rgb" passes for RGB, "devicergb" does
  // not.
  return name == full || equals_ignoring_case(name, abbreviation);
}

bool is_device_gray_name(std::string_view name) { return matches_colorspace(name, "DeviceGray", "g"); }
bool is_device_rgb_name(std::string_view name) { return matches_colorspace(name, "DeviceRGB", "rgb"); }
bool is_device_cmyk_name(std::string_view name) { return matches_colorspace(name, "DeviceCMYK", "cmyk"); }

// An empty list gives false, so callers see it as no match.
bool any_name(std::span<const std::string> names, bool (*test)(std::string_view)) {
  for (const std::string& n : names)
    if (test(n)) return true;
  return false;
}

}  // namespace vostrel::image
