// Test support: encrypted files made by `qpdf --encrypt` from a small
// document, their `qpdf --decrypt` twins, and a raw reader of their objects
// (no decryption, no cross-reference) so handlers can be checked on their own.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "model/pdf_object.h"
#include "parser/pdf_parser.h"
#include "support/pdf_builder.h"

namespace vostrel::test {

// qpdf options that keep every object at top level and every stream as stored,
// so the encrypted file and its decrypted twin line up object by object.
inline const char* kQpdfLayout =
    "--object-streams=disable --compress-streams=n --decode-level=none --static-id";

inline std::string tmp_path(const std::string& name) {
  // ctest runs each test in its own process, in parallel: keep their files apart.
  return std::string(VOSTREL_TEST_TMP_DIR) + "/security_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

inline int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// The clear document: strings in the info dictionary and a page, a content
// stream, a metadata stream, and a string of exactly one AES block.
inline std::string clear_document() {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> /Note [(sixteen bytes!!) (x) ()] >>");
  b.set(4, PdfBuilder::stream("", "BT /F1 12 Tf 72 720 Td (Hello secret) Tj ET"));
  b.set(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  b.set(6, PdfBuilder::stream("/Type /Metadata /Subtype /XML", "<x:xmpmeta>meta</x:xmpmeta>"));
  b.set(7, "<< /Title (A secret title) /Author <48656c6c6f> /Empty () >>");
  b.trailer("/Root 1 0 R /Info 7 0 R");
  return b.build();
}

// One encryption setting of qpdf.
struct QpdfScheme {
  const char* name;
  const char* bits_and_options;  // what follows the two passwords
  int v, r;
};

inline void PrintTo(const QpdfScheme& s, std::ostream* os) { *os << s.name; }

inline const QpdfScheme kQpdfSchemes[] = {
    {"r2", "40", 1, 2},
    {"r3", "128 --use-aes=n", 2, 3},
    {"r4_rc4", "128 --use-aes=n --force-V4", 4, 4},
    {"r4_rc4_clear_meta", "128 --use-aes=n --force-V4 --cleartext-metadata", 4, 4},
    {"r4_aes", "128 --use-aes=y", 4, 4},
    {"r4_aes_clear_meta", "128 --use-aes=y --cleartext-metadata", 4, 4},
    {"r5", "256 --force-R5", 5, 5},
    {"r6", "256", 5, 6},
    {"r6_clear_meta", "256 --cleartext-metadata", 5, 6},
};

// Encrypts the clear document into `<tag>.pdf`; returns its path, or "" when
// qpdf failed.
inline std::string qpdf_encrypt(const std::string& tag, const QpdfScheme& scheme,
                                const std::string& user, const std::string& owner) {
  const std::string clear = tmp_path("clear.pdf");
  PdfBuilder::write_file(clear, clear_document());
  const std::string out = tmp_path(tag + ".pdf");
  // RC4 and revision 5 are weak by today's standards; these files test them.
  const std::string cmd = std::string("qpdf ") + kQpdfLayout + " --allow-weak-crypto --encrypt " +
                          shell_quote(user) +
                          " " + shell_quote(owner) + " " + scheme.bits_and_options + " -- " +
                          shell_quote(clear) + " " + shell_quote(out);
  return run(cmd) == 0 ? out : std::string();
}

// `qpdf --decrypt` of `encrypted` with `password`; returns the output path.
inline std::string qpdf_decrypt(const std::string& encrypted, const std::string& password) {
  const std::string out = encrypted + ".clear.pdf";
  const std::string cmd = std::string("qpdf ") + kQpdfLayout + " --decrypt --password=" +
                          shell_quote(password) + " " + shell_quote(encrypted) + " " +
                          shell_quote(out);
  return run(cmd) == 0 ? out : std::string();
}

// The objects of a file as stored, found by scanning for "N G obj" at line
// starts; stream data is taken by its direct /Length.
struct RawFile {
  std::map<uint32_t, PDFObject> objects;
  PDFDict trailer;

  static RawFile read(const std::string& bytes) {
    RawFile f;
    const ByteView all(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (size_t pos = 0; pos < bytes.size(); ++pos) {
      if (pos > 0 && bytes[pos - 1] != '\n' && bytes[pos - 1] != '\r') continue;
      size_t p = pos;
      uint32_t num = 0;
      bool digits = false;
      while (p < bytes.size() && isdigit(static_cast<unsigned char>(bytes[p]))) {
        num = num * 10 + static_cast<uint32_t>(bytes[p] - '0');
        ++p;
        digits = true;
      }
      if (!digits || bytes.compare(p, 7, " 0 obj\n") != 0) continue;
      const size_t body = p + 7;
      PDFParser parser(all.subspan(body));
      auto obj = parser.parse_object();
      if (!obj.ok()) continue;
      const size_t after = body + parser.tell();
      const size_t kw = bytes.find_first_not_of(" \r\n", after);
      const PDFDict* dict = obj->dict_if();
      if (dict && kw != std::string::npos && bytes.compare(kw, 6, "stream") == 0) {
        size_t data = kw + 6;
        if (bytes.compare(data, 2, "\r\n") == 0) data += 2;
        else if (bytes[data] == '\n') data += 1;
        const PDFObject* len = dict_get(*dict, "Length");
        const int64_t n = len && len->int_if() ? *len->int_if() : 0;
        f.objects[num] = PDFObject::make_stream(
            PDFStream(*dict, Bytes(all.begin() + data, all.begin() + data + n)));
      } else {
        f.objects[num] = std::move(obj).value();
      }
    }
    const size_t t = bytes.rfind("trailer");
    if (t != std::string::npos) {
      PDFParser parser(all.subspan(t + 7));
      auto obj = parser.parse_object();
      if (obj.ok() && obj->dict_if()) f.trailer = *obj->dict_if();
    }
    return f;
  }

  // The /Encrypt dictionary and /ID strings of an encrypted file.
  const PDFDict* encrypt_dict(uint32_t* objid = nullptr) const {
    const PDFObject* ref = dict_get(trailer, "Encrypt");
    if (!ref || !ref->ref_if()) return nullptr;
    auto it = objects.find(ref->ref_if()->objid);
    if (it == objects.end()) return nullptr;
    if (objid) *objid = it->first;
    return it->second.dict_if();
  }
  std::vector<Bytes> doc_id() const {
    std::vector<Bytes> ids;
    const PDFObject* id = dict_get(trailer, "ID");
    if (id && id->array_if())
      for (const PDFObject& s : *id->array_if())
        if (s.string_if()) ids.push_back(*s.string_if());
    return ids;
  }
};

}  // namespace vostrel::test
