// zlib-compressed bytes of `data`, for FlateDecode streams in test files.
#pragma once

#include <zlib.h>

#include <string>

namespace vostrel::test {

inline std::string zlib_compress(const std::string& data, int level = 6) {
  uLongf n = compressBound(data.size());
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
            data.size(), level);
  out.resize(n);
  return out;
}

}  // namespace vostrel::test
