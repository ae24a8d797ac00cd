// Replays saved inputs through the fuzz targets without libFuzzer:
//   fuzz_replay <target> <file or directory>...
// Every file is run once (directories are read, not recursed into). A crash,
// a sanitizer report or a hang fails the run; the target's return value is
// not checked, as libFuzzer does not check it either.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace vostrel::fuzz {
namespace {

std::map<std::string, TargetFn>& registry() {
  static std::map<std::string, TargetFn> targets;
  return targets;
}

std::vector<uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

bool register_target(const char* name, TargetFn fn) {
  registry().emplace(name, fn);
  return true;
}

}  // namespace vostrel::fuzz

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  auto& targets = vostrel::fuzz::registry();
  if (argc < 2 || targets.find(argv[1]) == targets.end()) {
    std::fprintf(stderr, "usage: %s <target> <file or directory>...\ntargets:", argv[0]);
    for (const auto& [name, fn] : targets) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const vostrel::fuzz::TargetFn fn = targets[argv[1]];
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    const fs::path p(argv[i]);
    if (fs::is_directory(p)) {
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    std::fprintf(stderr, "%s %s\n", argv[1], p.c_str());
    const std::vector<uint8_t> data = vostrel::fuzz::read_file(p);
    fn(data.data(), data.size());
  }
  std::fprintf(stderr, "%zu inputs replayed\n", files.size());
  return 0;
}
