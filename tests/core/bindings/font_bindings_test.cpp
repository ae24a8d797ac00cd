// The code dict of CMaps built in C++ (ranges and code layouts that data
// files cannot express), and the cache helper's re-entrancy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/python_env.h"
#include "font/py_cmap.h"
#include "lib/object_cache.h"

namespace vostrel::test {
namespace {

namespace py = pybind11;
using py_bind::font::cmap_to_py;

ByteView bv(const std::vector<uint8_t>& b) { return ByteView(b.data(), b.size()); }

CMap with_range(std::vector<uint8_t> start, std::vector<uint8_t> end, uint32_t cid) {
  CMap cmap;
  cmap.add_cid_range(bv(start), bv(end), cid);
  return cmap;
}

std::string code2cid_of(CMap cmap) {
  py::dict ns = python_namespace();
  ns["m"] = cmap_to_py(std::move(cmap));
  return py::str(py_eval("repr(m.code2cid)", ns));
}

TEST(CMapCode2Cid, RangesExpandOneAndTwoByteCodes) {
  struct Case {
    const char* what;
    CMap cmap;
    const char* dict;
  };
  std::vector<Case> cases;
  cases.push_back({"one-byte range", with_range({0x20}, {0x22}, 10), "{32: 10, 33: 11, 34: 12}"});
  cases.push_back({"two-byte range", with_range({0x81, 0xFE}, {0x82, 0x01}, 5),
                   "{129: {254: 5, 255: 6}, 130: {0: 7, 1: 8}}"});
  cases.push_back({"start above end", with_range({0x22}, {0x20}, 1), "{}"});
  cases.push_back({"different lengths", with_range({0x20}, {0x22, 0x00}, 4), "{32: 4}"});
  cases.push_back({"three bytes", with_range({1, 2, 3}, {1, 2, 9}, 4), "{1: {2: {3: 4}}}"});
  cases.push_back({"empty codes", with_range({}, {}, 4), "{}"});
  cases.push_back({"CIDs wrap", with_range({0x00}, {0x01}, 4294967295u), "{0: 4294967295, 1: 0}"});
  for (auto& c : cases) EXPECT_EQ(code2cid_of(std::move(c.cmap)), c.dict) << c.what;
}

TEST(CMapCode2Cid, ExplicitCodesComeBeforeRanges) {
  // A one-byte range code replaces what longer explicit codes put under the byte.
  CMap cmap = with_range({0x81}, {0x81}, 9);
  cmap.add_code2cid(bv({0x81, 0x40}), 1);
  cmap.add_code2cid(bv({0x82}), 2);
  EXPECT_EQ(code2cid_of(std::move(cmap)), "{130: 2, 129: 9}");
}

TEST(CMapCode2Cid, ACodeContinuingAShorterCodeIsATypeError) {
  std::vector<CMap> conflicts;
  conflicts.emplace_back();
  conflicts.back().add_code2cid(bv({0x81}), 1);
  conflicts.back().add_code2cid(bv({0x81, 0x40}), 2);
  conflicts.push_back(with_range({0x81, 0x00}, {0x81, 0x01}, 3));
  conflicts.back().add_code2cid(bv({0x81}), 1);
  for (CMap& cmap : conflicts) {
    py::dict ns = python_namespace();
    ns["m"] = cmap_to_py(std::move(cmap));
    EXPECT_EQ(py_error_of([&] { py_eval("m.code2cid", ns); }).first, "TypeError");
    // Nothing was cached: the next read fails again, and attrs still work.
    EXPECT_EQ(py_error_of([&] { py_eval("m.code2cid", ns); }).first, "TypeError");
    EXPECT_EQ(py::str(py_eval("repr(m.attrs)", ns)).cast<std::string>(), "{}");
  }
}

TEST(CachedObject, ABuilderReadingTheSameCacheDoesNotDeadlock) {
  py_bind::CachedObject cache;
  py::object inner;
  py::object outer = cache.get_or_build([&] {
    inner = cache.get_or_build([] { return py::object(py::dict()); });
    return py::object(py::dict());
  });
  // The inner build was stored first and wins; every read returns it.
  EXPECT_TRUE(outer.is(inner));
  EXPECT_TRUE(cache.get_or_build([] { return py::object(py::list()); }).is(inner));
}

}  // namespace
}  // namespace vostrel::test
