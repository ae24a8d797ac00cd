// Compact text forms of content tokens for table-driven expectations:
// 1 (int), 1.5r (real), true, /Name, (str) with \xHH for other bytes,
// re (known keyword), ?abc (unknown keyword), [a b], <<k v>> with sorted keys,
// II<<dict>>:hexdata (inline image).
#pragma once

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "interp/content_token.h"
#include "interp/pdf_content_parser.h"

namespace vostrel::test {

// A backslash is itself written as \x5C, so a backslash in the result starts an escape. The bytes
// 41 5C 0A give (A\x5C\x0A); parentheses inside the string are left as they are.
inline std::string bytes_text(const Bytes& b) {
  std::string s = "(";
  for (uint8_t c : b) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      s.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + ")";
}

// Needed ahead of dict_text, since the two functions call each other for nested values.
inline std::string token_text(const PSToken& t);

inline std::string dict_text(const PSTokenDict& d) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : d) keys.push_back(k);
  // Sorted so the text does not depend on how the map iterates; keys print without a slash, as in
  // <<MCID 3>>.
  std::sort(keys.begin(), keys.end());
  std::string s = "<<";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) s += " ";
    s += keys[i] + " " + token_text(d.at(keys[i]));
  }
  return s + ">>";
}

inline std::string token_text(const PSToken& t) {
  char buf[40];
  switch (t.type()) {
    case PSToken::Type::Int: return std::to_string(*t.int_if());
    case PSToken::Type::Real: {
      // Negative zero keeps its sign here and prints "-0r", unlike in num() of the recording
      // device, which adds 0.0 first.
      auto r = std::to_chars(buf, buf + sizeof buf, *t.real_if());
      return std::string(buf, r.ptr) + "r";
    }
    case PSToken::Type::Bool: return *t.bool_if() ? "true" : "false";
    case PSToken::Type::Literal: return "/" + *t.literal_if();
    case PSToken::Type::Keyword: {
      const Keyword& k = *t.keyword_if();
      // The question mark tells a word the keyword table does not know from an operator, even
      // though both print their own bytes.
      return (k.is_unknown() ? "?" : "") + std::string(k.as_bytes());
    }
    case PSToken::Type::String: return bytes_text(*t.string_if());
    case PSToken::Type::Array: {
      std::string s = "[";
      bool first = true;
      for (const auto& e : *t.array_if()) {
        if (!first) s += " ";
        first = false;
        s += token_text(e);
      }
      return s + "]";
    }
    case PSToken::Type::Dict: return dict_text(*t.dict_if());
  }
  return {};
}

inline std::string content_token_text(const ContentToken& t) {
  switch (t.type()) {
    // Operands reuse the token form, so a content token adds no marking of its own; operators and
    // inline images are told apart by their text.
    case ContentToken::Type::Operand: return token_text(*t.operand_if());
    case ContentToken::Type::Keyword: {
      const Keyword& k = *t.keyword_if();
      return (k.is_unknown() ? "?" : "") + std::string(k.as_bytes());
    }
    case ContentToken::Type::InlineImage: {
      const auto& img = *t.inline_image_if();
      std::string s = "II" + dict_text(img.dict) + ":";
      for (uint8_t c : img.data) {
        char buf[4];
        // Two lowercase digits per byte with no separator: the bytes 01 FF print as 01ff. The
        // buffer has room for both digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02x", c);
        s += buf;
      }
      return s;
    }
  }
  return {};
}

// Keeps one stream per part instead of joining them, so tests can place a stream boundary wherever
// they need it.
inline std::vector<Bytes> to_streams(const std::vector<std::string>& parts) {
  std::vector<Bytes> out;
  for (const auto& p : parts) out.emplace_back(p.begin(), p.end());
  return out;
}

// All tokens of the content, space-separated.
inline std::string tokens_of(const std::vector<std::string>& parts) {
  PDFContentParser p(to_streams(parts));
  std::string s;
  // Runs until next() returns nothing, so content without tokens gives an empty string.
  while (auto t = p.next()) {
    if (!s.empty()) s += " ";
    s += content_token_text(*t);
  }
  return s;
}

}  // namespace vostrel::test
