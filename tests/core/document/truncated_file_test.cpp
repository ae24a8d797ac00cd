// Files that shrink while they are mapped: reads past the new end give zeros
// instead of SIGBUS, and the document reports the truncation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

#include "document/map_guard.h"
#include "document/mapped_file.h"
#include "document/pdf_page.h"

#include "doc_test_util.h"

namespace vostrel::test {
namespace {

std::string temp_path(const std::string& name) { return std::string(VOSTREL_TEST_TMP_DIR) + "/" + name; }

// A page of text per page of the file, so that cutting the file loses pages.
std::string pages_pdf(int pages) {
  PdfBuilder b;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    b.set(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(11 + 2 * i) + " 0 R >>");
    b.set(11 + 2 * i, PdfBuilder::stream("", "% " + std::string(8000, 'x') + "\nBT ET"));
  }
  return b.build();
}

TEST(TruncatedFile, ReadsPastTheNewEndGiveZeros) {
  const std::string path = temp_path("shrinking.bin");
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  PdfBuilder::write_file(path, std::string(5 * page + 100, 'x'));
  const std::string other_path = temp_path("steady.bin");
  PdfBuilder::write_file(other_path, std::string(3 * page, 'y'));
  auto map = MappedFile::open(path);
  auto other = MappedFile::open(other_path);
  ASSERT_TRUE(map.ok() && other.ok());
  const volatile uint8_t* bytes = (*map)->data();
  EXPECT_EQ(bytes[3 * page], 'x');
  EXPECT_FALSE((*map)->truncated());

  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(page + 10)), 0);
  // A whole page past the end faults; the guard turns it into zeros.
  EXPECT_EQ(bytes[3 * page], 0);
  EXPECT_EQ(bytes[5 * page + 99], 0);
  // What the file still holds reads as before; the rest of its last page is
  // zeros without any fault, which the size check catches.
  EXPECT_EQ(bytes[page + 9], 'x');
  EXPECT_EQ(bytes[page + 10], 0);
  EXPECT_TRUE((*map)->truncated());
  EXPECT_FALSE((*other)->truncated());
  EXPECT_EQ((*other)->data()[2 * page], 'y');

  // Cut inside its last page only: no fault at all, still reported.
  ASSERT_EQ(::truncate(other_path.c_str(), static_cast<off_t>(3 * page - 1)), 0);
  EXPECT_TRUE((*other)->truncated());
}

size_t open_descriptors() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

TEST(TruncatedFile, MapsHoldNoDescriptorAndStillSeeACut) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(temp_path("held" + std::to_string(i) + ".bin"));
    PdfBuilder::write_file(paths.back(), std::string(3 * page + 7, 'a'));
  }
  const size_t before = open_descriptors();
  std::vector<std::shared_ptr<const MappedFile>> maps;
  for (int i = 0; i < 60; ++i) {
    auto m = MappedFile::open(paths[static_cast<size_t>(i) % 3]);
    ASSERT_TRUE(m.ok());
    maps.push_back(std::move(m).value());
  }
  EXPECT_EQ(open_descriptors(), before);
  for (const auto& m : maps) EXPECT_FALSE(m->truncated());
  // Cut before the last page (the probe of the last byte faults, and the
  // guard catches it), inside the last page (the size by name), and a name
  // that now holds another file, which is not this map's.
  ASSERT_EQ(::truncate(paths[0].c_str(), static_cast<off_t>(page)), 0);
  ASSERT_EQ(::truncate(paths[1].c_str(), static_cast<off_t>(3 * page + 1)), 0);
  ASSERT_EQ(::unlink(paths[2].c_str()), 0);
  PdfBuilder::write_file(paths[2], "short");
  EXPECT_TRUE(maps[0]->truncated());
  EXPECT_TRUE(maps[1]->truncated());
  EXPECT_FALSE(maps[2]->truncated());
  EXPECT_EQ(maps[2]->data()[3 * page + 6], 'a');
}

TEST(TruncatedFile, DocumentReportsItAtOpeningAndAfter) {
  const std::string pdf = pages_pdf(6);
  const std::string path = temp_path("shrinking.pdf");

  // Cut after mapping, before reading: opening fails with the truncation.
  PdfBuilder::write_file(path, pdf);
  auto map = MappedFile::open(path);
  ASSERT_TRUE(map.ok());
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(pdf.size() / 2)), 0);
  auto doc = PDFDocument::new_from_mmap_with_cache(*map, "", 16);
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.error().to_string(), std::string("decode error: ") + PDFDocument::kTruncatedFileMessage);

  // Cut after opening: the pages past the cut read as zeros, and the
  // document says so.
  PdfBuilder::write_file(path, pdf);
  auto opened = PDFDocument::open_file(path, "");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE((*opened)->check_source().ok());
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(pdf.size() / 3)), 0);
  for (size_t i = 0; i < 6; ++i) {
    auto page = PDFPage::get_page_by_index(**opened, i);
    if (page.ok()) (void)page->get_contents(**opened);
  }
  auto status = (*opened)->check_source();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().to_string(), std::string("decode error: ") + PDFDocument::kTruncatedFileMessage);
}

TEST(TruncatedFile, FilesBeyondTheGuardsAreReadIntoMemory) {
  const std::string path = temp_path("many.bin");
  PdfBuilder::write_file(path, std::string(100, 'z'));
  std::vector<std::shared_ptr<const MappedFile>> maps;
  for (size_t i = 0; i <= MapGuard::kMaxGuardedRanges; ++i) {
    auto m = MappedFile::open(path);
    ASSERT_TRUE(m.ok());
    maps.push_back(std::move(m).value());
  }
  // Every slot is taken by now (other tests' maps are gone): the last one
  // is a copy, and truncating the file changes nothing for it.
  ASSERT_EQ(::truncate(path.c_str(), 10), 0);
  EXPECT_EQ(maps.back()->data()[50], 'z');
  EXPECT_FALSE(maps.back()->truncated());
  EXPECT_TRUE(maps.front()->truncated());
  maps.clear();
  // Slots are free again.
  PdfBuilder::write_file(path, std::string(100, 'z'));
  auto again = MappedFile::open(path);
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(::truncate(path.c_str(), 10), 0);
  EXPECT_TRUE((*again)->truncated());
}

using TruncatedFileDeathTest = ::testing::Test;

TEST_F(TruncatedFileDeathTest, OtherBusErrorsKeepTheirDefaultAction) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer installs its own bus-error handler, which reports and
  // exits: the action passed on is its, not the default one.
  GTEST_SKIP() << "AddressSanitizer handles SIGBUS itself";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = temp_path("unguarded.bin");
  PdfBuilder::write_file(path, std::string(100, 'x'));
  ASSERT_TRUE(MappedFile::open(path).ok());  // installs the handler
  // A signal sent to the process, and a fault on a map nobody guards.
  EXPECT_EXIT(raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "");
  EXPECT_EXIT(
      {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        PdfBuilder::write_file(path, std::string(4 * page, 'x'));
        const int fd = ::open(path.c_str(), O_RDONLY);
        auto* p = static_cast<volatile uint8_t*>(::mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE, fd, 0));
        if (::ftruncate(::open(path.c_str(), O_WRONLY), 10) != 0) _exit(3);
        _exit(p[3 * page]);
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace vostrel::test
