// PdfBuilder: writes small test PDFs from readable object texts, computing the
// stream lengths, the cross-reference table, the offsets and startxref.
// Twin of tests/python/pdfgen.py; both understand the same templates.
#pragma once

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace vostrel::test {

class PdfBuilder {
 public:
  // Sets object `num` (generation 0) to `body`, the text between "obj" and "endobj".
  PdfBuilder& set(int num, std::string body) {
    objects_[num] = std::move(body);
    return *this;
  }
  // Adds the next free object number; returns it.
  int add(std::string body) {
    int num = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
    set(num, std::move(body));
    return num;
  }
  // A stream object: `dict` is the dictionary text without << >> and without
  // /Length, which is computed from `data`.
  static std::string stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  }
  int add_stream(const std::string& dict, const std::string& data) {
    return add(stream(dict, data));
  }

  // Text added to the trailer dictionary (default "/Root 1 0 R").
  PdfBuilder& trailer(std::string extra) {
    trailer_ = std::move(extra);
    return *this;
  }
  PdfBuilder& version(std::string v) {
    version_ = std::move(v);
    return *this;
  }
  // Leaves out the cross-reference table and trailer keyword (startxref stays,
  // pointing at garbage), for files that need the recovery scan.
  PdfBuilder& without_xref() {
    with_xref_ = false;
    return *this;
  }
  // Adds `delta` to every offset written in the cross-reference table.
  PdfBuilder& shift_offsets(long delta) {
    offset_delta_ = delta;
    return *this;
  }

  std::string build() const {
    std::string out = "%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, size_t> offsets;
    for (const auto& [num, body] : objects_) {
      offsets[num] = out.size();
      out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
    const size_t xref_pos = out.size();
    if (with_xref_) {
      out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
      for (int n = 1; n < size; ++n) {
        auto it = offsets.find(n);
        char line[32];
        if (it == offsets.end())
          std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        else
          std::snprintf(line, sizeof line, "%010ld 00000 n \n", static_cast<long>(it->second) + offset_delta_);
        out += line;
      }
      out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer_ + " >>\n";
    }
    out += "startxref\n" + std::to_string(with_xref_ ? xref_pos : 0) + "\n%%EOF\n";
    return out;
  }

  // Expands a template: objects written as "N G obj ... endobj" in order, where
  // "/Length %LEN%" is replaced by the length of the stream that follows; the
  // header, xref table, trailer and startxref are computed. A first line
  // "%TRAILER ..." gives the trailer entries (default "/Root 1 0 R").
  static std::string from_template(const std::string& text) {
    PdfBuilder b;
    std::string body = text;
    if (body.rfind("%TRAILER", 0) == 0) {
      size_t eol = body.find('\n');
      b.trailer(body.substr(9, eol == std::string::npos ? std::string::npos : eol - 9));
      body = eol == std::string::npos ? "" : body.substr(eol + 1);
    }
    std::regex obj_re(R"((\d+)\s+0\s+obj\s*\n?([\s\S]*?)\nendobj)");
    for (std::sregex_iterator it(body.begin(), body.end(), obj_re), end; it != end; ++it) {
      std::string content = (*it)[2];
      size_t s = content.find("stream\n");
      size_t e = content.rfind("\nendstream");
      size_t l = content.find("%LEN%");
      if (l != std::string::npos && s != std::string::npos && e != std::string::npos && e >= s + 7)
        content.replace(l, 5, std::to_string(e - (s + 7)));
      b.set(std::stoi((*it)[1]), content);
    }
    return b.build();
  }

  static void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // A one-page document with a Helvetica font showing `content` (a content
  // stream), MediaBox 0 0 612 792.
  static std::string simple_page(const std::string& content) {
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 5 0 R >> >> >>");
    b.set(4, stream("", content));
    b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    return b.build();
  }

 private:
  std::map<int, std::string> objects_;
  std::string trailer_ = "/Root 1 0 R";
  std::string version_ = "1.7";
  bool with_xref_ = true;
  long offset_delta_ = 0;
};

}  // namespace vostrel::test
