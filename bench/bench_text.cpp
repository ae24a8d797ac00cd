// vostrel_bench_text FILE [--threads T] [--repeat N] [--print]
//
// Opens FILE (memory-mapped) and extracts its whole text N times; prints one
// JSON line: pages, best and median seconds per run (open + extract), output
// bytes. --threads T restricts the process to T processors first, so the
// driver's pool has T threads, as it would under `taskset`. --print writes the text of
// the last run to standard output instead.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "api/extract_options.h"
#include "api/high_level.h"
#include "document/pdf_document.h"

namespace {

// Restricts the process to the first `n` processors it may use, so the
// driver's pool (one thread per available processor) has `n` threads.
bool pin_to_cpus(int n) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (n < 1 || sched_getaffinity(0, sizeof set, &set) != 0) return false;
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  return taken == n && sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--threads T] [--repeat N] [--print]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  int repeat = 3;
  bool print = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      if (!pin_to_cpus(std::atoi(argv[++i]))) {
        std::fprintf(stderr, "cannot restrict the process to %s processors\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--print") == 0) {
      print = true;
    }
  }

  std::vector<double> times;
  std::string text;
  for (int r = 0; r < repeat; ++r) {
    // The last run's text goes first, so the peak memory is that of one call.
    std::string().swap(text);
    const auto start = std::chrono::steady_clock::now();
    auto doc = vostrel::PDFDocument::open_file(path, "", vostrel::cache_capacity(true));
    if (!doc.ok()) {
      std::fprintf(stderr, "open failed: %s\n", doc.error().to_string().c_str());
      return 1;
    }
    auto out = vostrel::high_level::extract_text_with_document(**doc,
                                                               vostrel::ExtractOptions::make_default());
    if (!out.ok()) {
      std::fprintf(stderr, "extraction failed: %s\n", out.error().to_string().c_str());
      return 1;
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    text = std::move(*out);
  }
  if (print) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::sort(times.begin(), times.end());
  const size_t pages = static_cast<size_t>(std::count(text.begin(), text.end(), '\x0c'));
  std::printf("{\"pages\": %zu, \"seconds\": %.6f, \"median\": %.6f, \"bytes\": %zu, \"threads\": %zu}\n",
              pages, times.front(), times[times.size() / 2], text.size(),
              vostrel::high_level::default_thread_count());
  return 0;
}
