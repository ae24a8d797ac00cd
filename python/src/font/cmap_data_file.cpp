#include "font/cmap_data_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <istream>
#include <streambuf>
#include <system_error>
#include <utility>

#include "lib/errors.h"

namespace fs = std::filesystem;

namespace vostrel::py_bind::font {

namespace {

// zlib's window bits plus 16: a gzip header and trailer, nothing else.
constexpr int kGzipWindowBits = 15 + 16;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The decompressed bytes of one gzip member, read from a file descriptor.
// A read or decompression failure ends the stream early and is kept in
// error(); the JSON reader then sees a truncated text.
class GzipStreamBuf : public std::streambuf {
 public:
  explicit GzipStreamBuf(int fd) : fd_(fd) {
    if (inflateInit2(&zs_, kGzipWindowBits) != Z_OK) {
      error_ = "cannot start the decompressor";
      done_ = true;
    } else {
      ready_ = true;
    }
  }
  ~GzipStreamBuf() override {
    if (ready_) inflateEnd(&zs_);
  }
  GzipStreamBuf(const GzipStreamBuf&) = delete;
  GzipStreamBuf& operator=(const GzipStreamBuf&) = delete;

  const std::optional<std::string>& error() const { return error_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!done_) {
      if (zs_.avail_in == 0 && !fill_input()) break;
      zs_.next_out = reinterpret_cast<Bytef*>(out_.data());
      zs_.avail_out = static_cast<uInt>(out_.size());
      const int rc = inflate(&zs_, Z_NO_FLUSH);
      const size_t produced = out_.size() - zs_.avail_out;
      if (rc == Z_STREAM_END) {
        done_ = true;  // one member; whatever follows it is not read
      } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs_.avail_in == 0)) {
        fail(zs_.msg != nullptr ? zs_.msg : zError(rc));
      }
      if (produced > 0) {
        setg(out_.data(), out_.data(), out_.data() + produced);
        return traits_type::to_int_type(*gptr());
      }
    }
    return traits_type::eof();
  }

 private:
  // False at the end of the file or on a read error.
  bool fill_input() {
    ssize_t n;
    do {
      n = ::read(fd_, in_.data(), in_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      fail(os_error_text(std::error_code(errno, std::generic_category())));
      return false;
    }
    if (n == 0) {
      fail("unexpected end of compressed data");
      return false;
    }
    zs_.next_in = in_.data();
    zs_.avail_in = static_cast<uInt>(n);
    return true;
  }

  void fail(std::string text) {
    if (!error_) error_ = std::move(text);
    done_ = true;
  }

  int fd_;
  z_stream zs_{};
  bool ready_ = false;
  bool done_ = false;
  std::optional<std::string> error_;
  std::array<unsigned char, kDataFileReadSize> in_{};
  std::array<char, kDataFileReadSize> out_{};
};

// The DOM builder of the JSON reader, keeping the reader's message instead of
// throwing it.
class DomBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit DomBuilder(Json& root) : json_sax_dom_parser(root, false) {}

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    if (!message) message = ex.what();
    return false;
  }

  std::optional<std::string> message;
};

}  // namespace

bool path_is_inside(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // the empty last element of a path ending in "/"
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

std::optional<fs::path> find_data_file(const std::vector<fs::path>& dirs, const std::string& file_name) {
  for (const fs::path& dir : dirs) {
    const fs::path candidate = dir / file_name;
    std::error_code ec;
    if (!fs::exists(candidate, ec) || ec) continue;
    const fs::path canonical_dir = fs::canonical(dir, ec);
    if (ec) continue;
    fs::path canonical_file = fs::canonical(candidate, ec);
    if (ec) continue;
    if (path_is_inside(canonical_file, canonical_dir)) return canonical_file;
  }
  return std::nullopt;
}

std::variant<Json, DataFileError> read_json_gz(const fs::path& path) {
  // Non-blocking, so that a named pipe without a writer reads as empty
  // instead of waiting; regular files ignore the flag.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return DataFileError{DataFileError::Kind::Open, os_error_text(std::error_code(errno, std::generic_category()))};
  GzipStreamBuf buf(fd.get());
  std::istream in(&buf);
  Json root;
  DomBuilder builder(root);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(in, &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const Json::exception& e) {
    if (!builder.message) builder.message = e.what();
  }
  // A broken stream explains a JSON fault better than the reader's message.
  if (buf.error()) return DataFileError{DataFileError::Kind::Parse, *buf.error()};
  if (!parsed || builder.message)
    return DataFileError{DataFileError::Kind::Parse, builder.message.value_or("invalid JSON")};
  return root;
}

std::optional<uint64_t> parse_decimal_key(const std::string& key, uint64_t max) {
  size_t i = key.size() > 0 && key[0] == '+' ? 1 : 0;
  if (i == key.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < key.size(); ++i) {
    const char c = key[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<std::string> parse_code2cid_json(const Json& tree, CMap& cmap) {
  if (!tree.is_object()) return std::string("CODE2CID must be an object");
  struct Level {
    Json::object_t::const_iterator next, end;
  };
  const Json::object_t& root = tree.get_ref<const Json::object_t&>();
  std::vector<Level> stack{{root.begin(), root.end()}};
  Bytes code;  // the keys on the path to the current level
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.end) {
      stack.pop_back();
      if (!stack.empty()) code.pop_back();
      continue;
    }
    const auto& [key, value] = *level.next++;
    const std::optional<uint64_t> byte = parse_decimal_key(key, 0xFFFF);
    if (!byte) return "CODE2CID key is not int: " + key;
    if (*byte > 0xFF) return "CODE2CID key out of range: " + key;
    code.push_back(static_cast<uint8_t>(*byte));
    if (value.is_object()) {
      const Json::object_t& child = value.get_ref<const Json::object_t&>();
      stack.push_back({child.begin(), child.end()});  // `level` is not used past this point
      continue;
    }
    // -0 reads as a signed zero: not negative, so it counts as 0.
    const bool non_negative_int =
        value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
    if (!non_negative_int) return std::string("CODE2CID values must be objects or integers");
    const uint64_t cid = value.is_number_unsigned() ? value.get<uint64_t>() : 0;
    if (cid > UINT32_MAX) return std::string("CODE2CID cid out of range");
    cmap.add_code2cid(ByteView(code.data(), code.size()), static_cast<uint32_t>(cid));
    code.pop_back();
  }
  return std::nullopt;
}

std::variant<std::map<uint32_t, std::string>, std::string> parse_cid2unichr_json(const Json& object) {
  if (!object.is_object()) return std::string("CID2UNICHR must be an object");
  std::map<uint32_t, std::string> out;
  for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
    const std::optional<uint64_t> cid = parse_decimal_key(key, UINT32_MAX);
    if (!cid) return "CID2UNICHR key is not int: " + key;
    if (!value.is_string()) return std::string("CID2UNICHR values must be strings");
    out.insert_or_assign(static_cast<uint32_t>(*cid), value.get<std::string>());
  }
  return out;
}

}  // namespace vostrel::py_bind::font
