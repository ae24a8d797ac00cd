/*
 * Builds file names that hold only ASCII letters, digits and underscores before the extension: "Im
 * 1" with number 3 and ".bmp" gives "Im_1_3.bmp".
 */
#include "image/image_file_name.h"

#include "utils/utf8.h"

namespace vostrel::image {
namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string sanitize_image_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    // The loop has no step of its own and relies on next_utf8 to move pos forward.
    const char32_t c = next_utf8(name, pos);
    out.push_back(is_ascii_alnum(c) ? static_cast<char>(c) : '_');
  }
  if (out.empty()) out = "image";
  return out;
}

std::string numbered_file_name(std::string_view name, size_t seq, std::string_view ext) {
  std::string out = sanitize_image_name(name);
  out += '_';
  out += std::to_string(seq);
  out += ext;
  return out;
}

}  // namespace vostrel::image
