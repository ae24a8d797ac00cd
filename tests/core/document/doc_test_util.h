// Helpers for document tests: opening from text, hand-made files with
// cross-reference streams and object streams, zlib compression.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/pdf_document.h"
#include "support/pdf_builder.h"
#include "support/zlib_compress.h"

namespace vostrel::test {

inline ByteView as_view(const std::string& s) {
  return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

inline std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

inline PDFDocument::Ptr open_doc(const std::string& pdf, size_t cache = PDFDocument::kDefaultCacheCapacity) {
  auto r = PDFDocument::new_with_cache(as_view(pdf), "", cache);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
  return r.ok() ? std::move(r).value() : nullptr;
}

// Big-endian bytes of `v` in `width` bytes.
inline std::string be(uint64_t v, int width) {
  std::string s(width, '\0');
  for (int i = width - 1; i >= 0; --i, v >>= 8) s[i] = static_cast<char>(v & 0xFF);
  return s;
}

// A file written piece by piece, remembering where each object starts.
class RawPdf {
 public:
  RawPdf() : out_("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {}

  size_t add(int num, const std::string& body, int gen = 0) {
    const size_t at = out_.size();
    offsets_[num] = at;
    out_ += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return at;
  }
  size_t add_stream(int num, const std::string& dict, const std::string& data) {
    return add(num, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                        "\nendstream");
  }
  void raw(const std::string& text) { out_ += text; }
  size_t size() const { return out_.size(); }
  size_t offset(int num) const { return offsets_.at(num); }

  // A classic table listing `nums` (each must have been added), with a trailer.
  size_t add_table(const std::vector<int>& nums, const std::string& trailer) {
    const size_t at = out_.size();
    out_ += "xref\n";
    for (int n : nums) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_.at(n));
      out_ += std::to_string(n) + " 1\n" + line;
    }
    out_ += "trailer\n<< " + trailer + " >>\n";
    return at;
  }

  // Object `num` as a cross-reference stream with /W [1 4 2]: entries are
  // (objid, type, field2, field3). Uncompressed unless `flate`, which adds
  // the PNG Up predictor as writers do.
  struct Entry {
    uint32_t objid;
    int type;
    uint64_t f2;
    uint64_t f3;
  };
  size_t add_xref_stream(int num, const std::vector<Entry>& entries, const std::string& extra,
                         bool flate = false) {
    // Subsections of consecutive numbers.
    std::string index, data;
    size_t i = 0;
    while (i < entries.size()) {
      size_t j = i;
      while (j + 1 < entries.size() && entries[j + 1].objid == entries[j].objid + 1) ++j;
      index += std::to_string(entries[i].objid) + " " + std::to_string(j - i + 1) + " ";
      for (size_t k = i; k <= j; ++k) {
        std::string row = be(entries[k].type, 1) + be(entries[k].f2, 4) + be(entries[k].f3, 2);
        data += row;
      }
      i = j + 1;
    }
    std::string dict = "/Type /XRef /W [1 4 2] /Index [" + index + "] " + extra;
    if (flate) {
      std::string predicted, prev(7, '\0');
      for (size_t r = 0; r + 7 <= data.size(); r += 7) {
        predicted += '\x02';
        for (size_t c = 0; c < 7; ++c) predicted += static_cast<char>(data[r + c] - prev[c]);
        prev = data.substr(r, 7);
      }
      data = zlib_compress(predicted);
      dict += " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>";
    }
    return add_stream(num, dict, data);
  }

  std::string finish(size_t startxref) const {
    return out_ + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
  }

 private:
  std::string out_;
  std::map<int, size_t> offsets_;
};

// The body of an object stream holding `objects` (objid, text) in order.
inline std::string objstm_body(const std::vector<std::pair<int, std::string>>& objects, bool flate = false) {
  std::string header, body;
  for (const auto& [num, text] : objects) {
    header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
    body += text + "\n";
  }
  std::string data = header + body;
  std::string dict = "/Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(header.size());
  if (flate) {
    data = zlib_compress(data);
    dict += " /Filter /FlateDecode";
  }
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

}  // namespace vostrel::test
