// Test helpers around exported image files: fresh output directories, file
// contents, directory listings, documents that show images, and pixels as
// PIL reads them (the standard reader the exported files must satisfy).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/pdf_builder.h"

namespace vostrel::test {

// An empty directory for one test, under this process's temporary folder.
inline std::string fresh_dir(const std::string& name) {
  const std::filesystem::path p = std::filesystem::path(VOSTREL_TEST_TMP_DIR) / name;
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p.string();
}

inline std::string read_text_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void write_text_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names of the files in `dir`, sorted.
inline std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// One image XObject of a test document: its dictionary entries (without
// /Type, /Subtype and /Length) and its stored bytes.
struct TestImage {
  std::string dict;
  std::string data;
};

// A document whose page i draws the images pages[i] as /Im1, /Im2, ...;
// pages listed in `broken` have no MediaBox, so they cannot be fetched.
inline std::string image_pages_pdf(const std::vector<std::vector<TestImage>>& pages,
                                   const std::vector<size_t>& broken = {}) {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  int num = 3;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::string xobjects;
    std::string content;
    const int page_num = num++;
    const int content_num = num++;
    for (size_t i = 0; i < pages[p].size(); ++i) {
      const int img = num++;
      b.set(img, PdfBuilder::stream("/Type /XObject /Subtype /Image " + pages[p][i].dict, pages[p][i].data));
      const std::string name = "Im" + std::to_string(i + 1);
      xobjects += "/" + name + " " + std::to_string(img) + " 0 R ";
      content += "q 100 0 0 100 0 0 cm /" + name + " Do Q\n";
    }
    const bool bad = std::find(broken.begin(), broken.end(), p) != broken.end();
    b.set(content_num, PdfBuilder::stream("", content));
    b.set(page_num, "<< /Type /Page /Parent 2 0 R " + std::string(bad ? "" : "/MediaBox [0 0 612 792] ") +
                        "/Contents " + std::to_string(content_num) + " 0 R /Resources << /XObject << " + xobjects +
                        ">> >> >>");
    kids += std::to_string(page_num) + " 0 R ";
  }
  b.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  return b.build();
}

// Pixels of an image file as PIL reads them, converted to a mode ("RGB",
// "L" or "1"); none when PIL cannot open the file.
struct PilPixels {
  int width = 0;
  int height = 0;
  std::string bytes;  // PIL's tobytes() in that mode
};

inline constexpr const char* kSystemPython = "/usr/bin/python3";

inline bool have_pil() {
  static const bool ok =
      std::system((std::string(kSystemPython) + " -c 'import PIL.Image' >/dev/null 2>&1").c_str()) == 0;
  return ok;
}

// Reads every (path, mode) of `files` in one Python run (starting Python
// costs more than reading small files).
inline std::vector<std::optional<PilPixels>> pil_pixels(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string cmd = std::string(kSystemPython) +
                    " -c 'import sys\n"
                    "from PIL import Image\n"
                    "a = sys.argv[1:]\n"
                    "for path, mode in zip(a[::2], a[1::2]):\n"
                    "  try:\n"
                    "    im = Image.open(path); im.load(); im = im.convert(mode)\n"
                    "    open(path + \".\" + mode + \".pixels\", \"wb\").write(b\"%d %d\\n\" % im.size + im.tobytes())\n"
                    "  except Exception:\n"
                    "    pass\n'";
  for (const auto& [path, mode] : files) {
    std::filesystem::remove(path + "." + mode + ".pixels");
    cmd += " '" + path + "' " + mode;
  }
  cmd += " 2>/dev/null";
  std::vector<std::optional<PilPixels>> out(files.size());
  if (std::system(cmd.c_str()) != 0) return out;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string raw = read_text_file(files[i].first + "." + files[i].second + ".pixels");
    const size_t eol = raw.find('\n');
    if (eol == std::string::npos) continue;
    PilPixels p;
    if (std::sscanf(raw.c_str(), "%d %d", &p.width, &p.height) != 2) continue;
    p.bytes = raw.substr(eol + 1);
    out[i] = std::move(p);
  }
  return out;
}

}  // namespace vostrel::test
