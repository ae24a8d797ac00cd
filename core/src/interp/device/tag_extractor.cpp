/*
 * Writes marked-content tags and their properties as text. tag_opening_text() builds the opening
 * tag and gives each property as an attribute, whose value tag_value_notation() spells out with
 * its type. Both walk dictionaries through sorted_entries(), so the text does not depend on the
 * hash map's iteration order. Names and strings inside a value are formatted first, and the
 * finished notation then goes through enc_append() as a whole.
 */
#include "interp/device/tag_extractor.h"

#include <algorithm>

#include "utils/number_format.h"
#include "utils/utf8.h"

namespace vostrel {

namespace {

// Between double quotes, with backslashes before quotes and backslashes and
// control characters as \t, \n, \r or \u{hex}.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // The loop has no step of its own and relies on next_utf8() to move pos past each code point.
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = next_utf8(text, pos);
    if (cp == '"' || cp == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      out += "\\u{";
      if (cp >= 0x10) out.push_back(kHex[cp >> 4]);
      out.push_back(kHex[cp & 0xF]);
      out.push_back('}');
    } else {
      append_utf8(out, cp);
    }
  }
  out.push_back('"');
}

// The pointers lead into `dict`, which must outlive the result and stay unmodified while it is
// used.
std::vector<const PDFStackDict::value_type*> sorted_entries(const PDFStackDict& dict) {
  std::vector<const PDFStackDict::value_type*> entries;
  entries.reserve(dict.size());
  for (const auto& entry : dict) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

}  // namespace

std::string tag_value_notation(const PDFStackValue& value) {
  // Arrays and dictionaries nest; an explicit work list keeps the walk flat.
  // Each entry is a value to write or, when `value` is null, a literal text.
  struct Work {
    const PDFStackValue* value;
    std::string text;
  };
  std::string out;
  std::vector<Work> todo;
  todo.push_back({&value, {}});
  while (!todo.empty()) {
    // Moved out before the pop, because the pushes below reuse the slot and may reallocate the
    // list.
    Work w = std::move(todo.back());
    todo.pop_back();
    if (!w.value) {
      out += w.text;
      continue;
    }
    const PDFStackValue& v = *w.value;
    switch (v.type()) {
      case PDFStackValue::Type::Int:
        out += "Int(" + std::to_string(*v.int_if()) + ")";
        break;
      case PDFStackValue::Type::Real:
        out += "Real(" + format_shortest_real(*v.real_if()) + ")";
        break;
      case PDFStackValue::Type::Bool:
        out += *v.bool_if() ? "Bool(true)" : "Bool(false)";
        break;
      case PDFStackValue::Type::Name:
        out += "Name(";
        append_quoted(out, *v.name_if());
        out += ")";
        break;
      case PDFStackValue::Type::String: {
        out += "String([";
        const Bytes& bytes = *v.string_if();
        // Bytes are written as decimal numbers, so the string AB becomes String([65, 66]).
        for (size_t i = 0; i < bytes.size(); ++i) {
          if (i) out += ", ";
          out += std::to_string(bytes[i]);
        }
        out += "])";
        break;
      }
      case PDFStackValue::Type::Array: {
        out += "Array([";
        // The list is last in, first out, so the closing text goes in first and the items from
        // last to first. For [1, 2] the pushes are "])", 2, ", " and 1, which come out as
        // Array([Int(1), Int(2)]). A nested item is written completely before the separator that
        // follows it.
        todo.push_back({nullptr, "])"});
        const PDFStackValue::Array& items = *v.array_if();
        for (size_t i = items.size(); i > 0; --i) {
          todo.push_back({&items[i - 1], {}});
          if (i > 1) todo.push_back({nullptr, ", "});
        }
        break;
      }
      case PDFStackValue::Type::Dict: {
        out += "Dict({";
        todo.push_back({nullptr, "})"});
        const auto entries = sorted_entries(*v.dict_if());
        for (size_t i = entries.size(); i > 0; --i) {
          std::string key;
          append_quoted(key, entries[i - 1]->first);
          key += ": ";
          // The value is pushed before its key so that the key comes out first, as in
          // Dict({"MCID": Int(0)}).
          todo.push_back({&entries[i - 1]->second, {}});
          todo.push_back({nullptr, std::move(key)});
          if (i > 1) todo.push_back({nullptr, ", "});
        }
        break;
      }
    }
  }
  return out;
}

std::string tag_opening_text(const PSLiteral& tag, const PDFStackDict* props) {
  std::string out = "<";
  enc_append(out, tag.name());
  // Null and empty properties both give a bare tag.
  if (props) {
    for (const auto* entry : sorted_entries(*props)) {
      out.push_back(' ');
      enc_append(out, entry->first);
      out += "=\"";
      enc_append(out, tag_value_notation(entry->second));
      out.push_back('"');
    }
  }
  out.push_back('>');
  return out;
}

}  // namespace vostrel
