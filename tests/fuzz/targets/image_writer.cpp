// A content stream run as the harness page's content with an image writer
// on the layout device, so inline images and the harness's image XObjects
// are exported. Files go to a private directory emptied after each input.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "api/high_level.h"
#include "arena/page_arena.h"
#include "converter/base/pdf_page_aggregator.h"
#include "fuzz_target.h"
#include "image/image_writer.h"
#include "interp/pdf_resource_manager.h"
#include "page_harness.h"

namespace {

const std::filesystem::path& output_dir() {
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/vostrel-fuzz-images-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) __builtin_trap();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace

VOSTREL_FUZZ_TARGET(image_writer) {
  using namespace vostrel;
  const PDFPage page = fuzz::harness_page(data, size);
  auto writer = ImageWriter::create(output_dir());
  if (!writer.ok()) __builtin_trap();
  PageArena arena;
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(true);
  PDFPageAggregator aggregator(LAParams{}, 1, writer.value(), arena);
  (void)high_level::process_page(page, aggregator, rsrcmgr, fuzz::harness_document(), false);
  std::error_code ignored;
  for (const auto& e : std::filesystem::directory_iterator(output_dir(), ignored))
    std::filesystem::remove_all(e.path(), ignored);
  return 0;
}
