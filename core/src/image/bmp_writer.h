// BMP output of image export: uncompressed, rows stored bottom-up and padded
// to four bytes, with a black-and-white palette for 1 bit, a grey ramp for
// 8 bits and none for 24 bits. Sizes and offsets are counted in 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "error/result.h"
#include "image/output_file.h"
#include "model/shared_bytes.h"

namespace vostrel {

struct BmpSaveArgs {
  std::filesystem::path outdir;
  std::string name;
  Bytes data;
  int32_t bits = 8;             // 1, 8 or 24
  int32_t width = 0;            // pixels
  int32_t height = 0;           // rows
  int32_t bytes_per_pixel = 1;  // 1 or 3; unused for 1 bit
};

class BmpWriter {
 public:
  // The layout of a `width` x `height` file of `bits` per pixel. DecodeError
  // "Invalid bits per pixel: {}" for other bit counts, "Invalid BMP size"
  // for a size of no pixels or one whose file would not fit the 32-bit
  // header fields.
  static Result<BmpWriter> create(int32_t bits, int32_t width, int32_t height);

  // File header, information header and palette: pos1 bytes.
  Bytes header() const;
  // Writes the header, then for each source row y (the top row first, each
  // `src_row_len` bytes of `data`) the stored row at pos1 + (height - 1 - y)
  // * linesize, so the file holds the bottom row first. A row is padded with
  // zeros past the end of data; 24-bit pixels are stored blue, green, red.
  Status write(OutputFile& file, ByteView data, uint64_t src_row_len) const;

  uint64_t linesize() const { return linesize_; }
  uint64_t pos1() const { return pos1_; }
  uint64_t file_size() const { return pos1_ + linesize_ * static_cast<uint64_t>(height_); }

 private:
  BmpWriter() = default;

  int32_t bits_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t colors_ = 0;
  uint64_t linesize_ = 0;
  uint64_t pos1_ = 0;  // where the first stored row starts
};

// Writes the image as "{name}_{seq}.bmp" in args.outdir after incrementing
// `seq`, and gives the file name. Only the rows the data reaches are
// written (the last one padded with zeros) and the header says so; data that
// reaches no row is written as "{name}_{seq}.bin". Complete data gives every
// row.
Result<std::string> save_bmp(size_t& seq, const BmpSaveArgs& args);

}  // namespace vostrel
