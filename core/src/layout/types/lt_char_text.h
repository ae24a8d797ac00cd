// The text of a character: almost always a few bytes (one code point, a
// ligature's letters), so up to 15 bytes sit inline in 16 bytes, without an
// allocation; a longer text goes to the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace vostrel {

class LTCharText {
 public:
  static constexpr size_t kInline = 15;

  LTCharText() { raw_[kTag] = 0; }
  LTCharText(std::string_view s) { init(s); }
  LTCharText(const std::string& s) { init(s); }
  LTCharText(const char* s) { init(std::string_view(s)); }
  LTCharText(const LTCharText& o) { init(o.view()); }
  LTCharText(LTCharText&& o) noexcept {
    std::memcpy(raw_, o.raw_, sizeof raw_);
    o.raw_[kTag] = 0;
  }
  LTCharText& operator=(const LTCharText& o) {
    if (this != &o) assign(o.view());
    return *this;
  }
  LTCharText& operator=(LTCharText&& o) noexcept {
    if (this != &o) {
      free_heap();
      std::memcpy(raw_, o.raw_, sizeof raw_);
      o.raw_[kTag] = 0;
    }
    return *this;
  }
  LTCharText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  LTCharText& operator=(const std::string& s) { return *this = std::string_view(s); }
  LTCharText& operator=(const char* s) { return *this = std::string_view(s); }
  ~LTCharText() { free_heap(); }

  void assign(std::string_view s) {
    // `s` may point into this text.
    LTCharText fresh(s);
    *this = std::move(fresh);
  }

  std::string_view view() const {
    if (on_heap()) return {heap_data(), heap_size()};
    return {reinterpret_cast<const char*>(raw_), raw_[kTag]};
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const { return view().data(); }
  size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }
  char front() const { return view().front(); }

  friend bool operator==(const LTCharText& a, const LTCharText& b) { return a.view() == b.view(); }
  friend bool operator==(const LTCharText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const LTCharText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const LTCharText& a, const char* b) { return a.view() == b; }
  friend std::string operator+(const std::string& a, const LTCharText& b) {
    std::string out = a;
    out += b.view();
    return out;
  }
  friend std::ostream& operator<<(std::ostream& os, const LTCharText& t) { return os << t.view(); }

 private:
  // raw_[15] is the inline length, or kHeap; on the heap, raw_ starts with
  // the pointer and then the 32-bit length.
  static constexpr size_t kTag = kInline;
  static constexpr unsigned char kHeap = 0xFF;

  void init(std::string_view s) {
    if (s.size() <= kInline) {
      if (!s.empty()) std::memcpy(raw_, s.data(), s.size());
      raw_[kTag] = static_cast<unsigned char>(s.size());
      return;
    }
    // A character's text never comes near 4 GiB; a longer one is cut.
    const auto n = static_cast<uint32_t>(std::min<size_t>(s.size(), UINT32_MAX));
    char* p = new char[n];
    std::memcpy(p, s.data(), n);
    std::memcpy(raw_, &p, sizeof p);
    std::memcpy(raw_ + sizeof p, &n, sizeof n);
    raw_[kTag] = kHeap;
  }
  bool on_heap() const { return raw_[kTag] == kHeap; }
  char* heap_data() const {
    char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  uint32_t heap_size() const {
    uint32_t n;
    std::memcpy(&n, raw_ + sizeof(char*), sizeof n);
    return n;
  }
  void free_heap() {
    if (on_heap()) delete[] heap_data();
    raw_[kTag] = 0;
  }

  alignas(8) unsigned char raw_[16];
};

static_assert(sizeof(LTCharText) == 16);

}  // namespace vostrel
