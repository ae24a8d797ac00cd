// vostrel_bench_tables FILE [--repeat N] [--per-page] [--dump]
//
// Opens FILE (memory-mapped) and extracts the tables of every page with the
// page's media box as its geometry. Prints one JSON line.
//
// Default: the whole-document driver N times on its pool (one thread per
// processor this process may use; restrict it with taskset); best and
// median seconds per run, pages, tables and cells.
//
// --per-page: each page's table job (edge probe, collection, finder, cell
// text) on the calling thread, N times per page; the median over pages of
// each page's median milliseconds, with the mean and the slowest page.
//
// --dump: prints every table of every page (cells as text, tab separated)
// instead, for comparing the results of two builds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/extract_options.h"
#include "api/high_level.h"
#include "api/page_table_job.h"
#include "api/table_extraction.h"
#include "arena/page_arena.h"
#include "document/page_index.h"
#include "document/pdf_document.h"
#include "document/pdf_page.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

size_t count_cells(const vostrel::PageTables& tables) {
  size_t n = 0;
  for (const auto& t : tables)
    for (const auto& row : t)
      for (const auto& cell : row) n += cell.has_value();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--repeat N] [--per-page]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  int repeat = 5;
  bool per_page = false;
  bool dump = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--per-page") == 0) {
      per_page = true;
    } else if (std::strcmp(argv[i], "--dump") == 0) {
      dump = true;
    }
  }

  auto opened = vostrel::PDFDocument::open_file(path, "", vostrel::cache_capacity(true));
  if (!opened.ok()) {
    std::fprintf(stderr, "open failed: %s\n", opened.error().to_string().c_str());
    return 1;
  }
  const vostrel::PDFDocument& doc = **opened;
  const size_t count = doc.page_index().len();
  std::vector<vostrel::PDFPage> pages;
  std::vector<vostrel::PageGeometry> geoms;
  for (size_t i = 0; i < count; ++i) {
    auto page = vostrel::PDFPage::get_page_by_index(doc, i);
    if (!page.ok()) {
      std::fprintf(stderr, "page %zu: %s\n", i, page.error().to_string().c_str());
      return 1;
    }
    const auto mb = page->mediabox.value_or(vostrel::PageBox{0, 0, 612, 792});
    geoms.push_back(vostrel::PageGeometry{vostrel::BBox{mb[0], mb[1], mb[2], mb[3]},
                                          vostrel::Rect{mb[0], mb[1], mb[2], mb[3]}, 0, false});
    pages.push_back(std::move(*page));
  }
  const vostrel::TableSettings settings;

  if (dump) {
    auto out = vostrel::high_level::extract_tables_with_document_geometries(
        doc, vostrel::ExtractOptions::make_default(), settings, geoms);
    if (!out.ok()) {
      std::fprintf(stderr, "extraction failed: %s\n", out.error().to_string().c_str());
      return 1;
    }
    for (size_t p = 0; p < out->size(); ++p) {
      for (size_t t = 0; t < (*out)[p].size(); ++t) {
        std::printf("page %zu table %zu\n", p + 1, t + 1);
        for (const auto& row : (*out)[p][t]) {
          std::string line;
          for (const auto& cell : row) {
            line += cell ? "[" + *cell + "]" : "-";
            line += '\t';
          }
          std::printf("%s\n", line.c_str());
        }
      }
    }
    return 0;
  }

  if (per_page) {
    const vostrel::high_level::PageTableRun run{settings, vostrel::LAParams{}, true, true, false};
    vostrel::PageArena arena;
    std::vector<double> page_ms;
    size_t tables = 0, cells = 0;
    for (size_t i = 0; i < count; ++i) {
      std::vector<double> runs;
      for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        auto out = vostrel::high_level::extract_page_tables(doc, pages[i], i, geoms[i], run, arena);
        runs.push_back(seconds_since(start) * 1000);
        if (!out.ok()) {
          std::fprintf(stderr, "page %zu: %s\n", i, out.error().to_string().c_str());
          return 1;
        }
        if (r == 0) {
          tables += out->size();
          cells += count_cells(*out);
        }
      }
      page_ms.push_back(median(runs));
    }
    double total = 0;
    for (double ms : page_ms) total += ms;
    std::printf("{\"pages\": %zu, \"tables\": %zu, \"cells\": %zu, \"median_ms_per_page\": %.3f, "
                "\"mean_ms_per_page\": %.3f, \"max_ms_per_page\": %.3f}\n",
                count, tables, cells, median(page_ms), count ? total / count : 0.0,
                page_ms.empty() ? 0.0 : *std::max_element(page_ms.begin(), page_ms.end()));
    return 0;
  }

  std::vector<double> times;
  size_t tables = 0, cells = 0;
  for (int r = 0; r < repeat; ++r) {
    const auto start = Clock::now();
    auto out = vostrel::high_level::extract_tables_with_document_geometries(
        doc, vostrel::ExtractOptions::make_default(), settings, geoms);
    times.push_back(seconds_since(start));
    if (!out.ok()) {
      std::fprintf(stderr, "extraction failed: %s\n", out.error().to_string().c_str());
      return 1;
    }
    tables = cells = 0;
    for (const auto& page : *out) {
      tables += page.size();
      cells += count_cells(page);
    }
  }
  std::printf("{\"pages\": %zu, \"tables\": %zu, \"cells\": %zu, \"seconds\": %.6f, \"median\": %.6f, "
              "\"threads\": %zu}\n",
              count, tables, cells, *std::min_element(times.begin(), times.end()), median(times),
              vostrel::high_level::default_thread_count());
  return 0;
}
