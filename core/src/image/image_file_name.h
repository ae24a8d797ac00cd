// Names of exported image files: the image's name made safe for a file
// system, an underscore, the writer's running number and the extension.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel::image {

// Every character (not byte) other than an ASCII letter or digit becomes one
// "_"; an empty name becomes "image". So no name can leave the directory.
std::string sanitize_image_name(std::string_view name);

// "{sanitized name}_{seq}{ext}".
std::string numbered_file_name(std::string_view name, size_t seq, std::string_view ext);

}  // namespace vostrel::image
