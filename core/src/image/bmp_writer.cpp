/*
 * Turns top-down sample rows into a bitmap file. save_bmp works out how many rows the data covers,
 * has BmpWriter::create fix the layout for that many, and lets write send the header and then the
 * rows in reverse order. Because header, write and file_size all derive their numbers from that
 * one layout, the sizes in the header match the bytes that follow.
 */
#include "image/bmp_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "image/image_file_name.h"

namespace vostrel {
namespace {

constexpr uint64_t kFileHeaderSize = 14;
constexpr uint64_t kInfoHeaderSize = 40;
// Rows are gathered into writes of about this size.
constexpr size_t kWriteChunk = size_t{1} << 20;

void put_u16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(Bytes& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

uint64_t align4(uint64_t x) { return (x + 3) / 4 * 4; }

}  // namespace

Result<BmpWriter> BmpWriter::create(int32_t bits, int32_t width, int32_t height) {
  BmpWriter w;
  switch (bits) {
    case 1: w.colors_ = 2; break;
    case 8: w.colors_ = 256; break;
    case 24: w.colors_ = 0; break;
    default: return PdfError::decode_error("Invalid bits per pixel: " + std::to_string(bits));
  }
  if (width < 1 || height < 1) return PdfError::decode_error("Invalid BMP size");
  w.bits_ = bits;
  w.width_ = width;
  w.height_ = height;
  // A row is rounded up to whole bytes first and then to four: 10 pixels take 2 bytes at 1 bit and
  // 30 at 24 bits, stored as 4 and 32.
  w.linesize_ = align4((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 7) / 8);
  w.pos1_ = kFileHeaderSize + kInfoHeaderSize + 4 * uint64_t{w.colors_};
  // Both factors are below 2^33, so the product cannot overflow 64 bits.
  if (w.file_size() > std::numeric_limits<uint32_t>::max()) return PdfError::decode_error("Invalid BMP size");
  return w;
}

Bytes BmpWriter::header() const {
  Bytes out;
  out.reserve(pos1_);
  const uint64_t image_size = linesize_ * static_cast<uint64_t>(height_);
  out.push_back('B');
  out.push_back('M');
  put_u32(out, static_cast<uint32_t>(file_size()));
  put_u32(out, 0);
  put_u32(out, static_cast<uint32_t>(pos1_));
  put_u32(out, static_cast<uint32_t>(kInfoHeaderSize));
  put_u32(out, static_cast<uint32_t>(width_));
  // A positive height is what tells readers that the bottom row comes first, matching the order in
  // write.
  put_u32(out, static_cast<uint32_t>(height_));
  put_u16(out, 1);
  put_u16(out, static_cast<uint32_t>(bits_));
  put_u32(out, 0);
  put_u32(out, static_cast<uint32_t>(image_size));
  put_u32(out, 0);
  put_u32(out, 0);
  put_u32(out, colors_);
  put_u32(out, 0);
  if (colors_ == 2) {
    for (uint8_t v : {0, 255}) out.insert(out.end(), {v, v, v, 0});
  } else {
    // Entry i is grey level i; with no colours the loop adds nothing, and the pixels start right
    // after the two headers.
    for (uint32_t i = 0; i < colors_; ++i) {
      const auto v = static_cast<uint8_t>(i);
      out.insert(out.end(), {v, v, v, 0});
    }
  }
  return out;
}

Status BmpWriter::write(OutputFile& file, ByteView data, uint64_t src_row_len) const {
  Bytes chunk = header();
  const uint64_t copy_len = std::min(src_row_len, linesize_);
  Bytes row(linesize_);
  for (int32_t r = 0; r < height_; ++r) {
    const uint64_t y = static_cast<uint64_t>(height_ - 1 - r);
    // The buffer is reused, so clearing it keeps the previous row's bytes out of the padding and
    // out of a short source row.
    std::fill(row.begin(), row.end(), 0);
    // y * src_row_len stays below 2^62: both are bounded by 32-bit values.
    const uint64_t start = y * src_row_len;
    // Without this test the subtraction below would wrap for a row that starts past the data.
    if (start < data.size()) {
      const uint64_t n = std::min<uint64_t>(copy_len, data.size() - start);
      std::memcpy(row.data(), data.data() + start, n);
    }
    if (bits_ == 24) {
      // The bound on i / 3 keeps the padding bytes out of the swap.
      for (uint64_t i = 0; i + 2 < linesize_ && i / 3 < static_cast<uint64_t>(width_); i += 3)
        std::swap(row[i], row[i + 2]);
    }
    chunk.insert(chunk.end(), row.begin(), row.end());
    if (chunk.size() >= kWriteChunk) {
      VOSTREL_CHECK(file.write(chunk));
      chunk.clear();
    }
  }
  VOSTREL_CHECK(file.write(chunk));
  return file.close();
}

Result<std::string> save_bmp(size_t& seq, const BmpSaveArgs& args) {
  // Checked before the counter moves, and before the division below, which needs a row of at least
  // one byte.
  if (args.bits != 1 && args.bits != 8 && args.bits != 24)
    return PdfError::decode_error("Invalid bits per pixel: " + std::to_string(args.bits));
  if (args.width < 1 || args.height < 1) return PdfError::decode_error("Invalid BMP size");
  const uint64_t width = static_cast<uint64_t>(args.width);
  // Source rows carry no four-byte padding. With 3 bytes per pixel and width 2 a row is 6 bytes,
  // so 13 bytes of data reach 3 rows, the last one holding a single byte.
  const uint64_t src_row_len =
      args.bits == 1 ? (width + 7) / 8 : static_cast<uint64_t>(std::max(args.bytes_per_pixel, 1)) * width;
  // Only the rows the data reaches: a short stream declaring a large image
  // must not become a large file.
  const uint64_t rows_reached =
      std::min<uint64_t>(static_cast<uint64_t>(args.height), (args.data.size() + src_row_len - 1) / src_row_len);

  ++seq;
  if (rows_reached == 0) {
    const std::string file_name = image::numbered_file_name(args.name, seq, ".bin");
    VOSTREL_CHECK(OutputFile::write_whole(args.outdir / file_name, args.data));
    return file_name;
  }
  const BmpWriter writer =
      VOSTREL_TRY(BmpWriter::create(args.bits, args.width, static_cast<int32_t>(rows_reached)));
  const std::string file_name = image::numbered_file_name(args.name, seq, ".bmp");
  OutputFile file = VOSTREL_TRY(OutputFile::create(args.outdir / file_name));
  VOSTREL_CHECK(writer.write(file, args.data, src_row_len));
  return file_name;
}

}  // namespace vostrel
