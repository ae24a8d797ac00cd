// TagExtractor: a page device that writes the structure of marked content as
// tag text to a byte sink: "<Tag attrs>" when a section begins and "</Tag>"
// when it ends. Output is UTF-8 whatever the codec says.
//
// A sink offers `write_all(ByteView)` and `flush()`; whatever they report is
// dropped: the tag stack changes as if every write had succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interp/device/pdf_device.h"
#include "interp/device/pdf_stack_value.h"
#include "parser/ps_literal.h"
#include "utils/byte_sink.h"
#include "utils/matrix.h"
#include "utils/text_helpers.h"

namespace vostrel {

// The notation of a property value, before escaping: Int(3), Real(0.5),
// Bool(true), Name("en"), String([1, 2]), Array([Int(1), Bool(false)]),
// Dict({"k": Int(1)}). Dictionary entries are written in key order.
std::string tag_value_notation(const PDFStackValue& value);

// "<" name, then for each property in key order ` key="notation"`, then ">",
// names and notations escaped for markup.
std::string tag_opening_text(const PSLiteral& tag, const PDFStackDict* props);

template <class Sink>
class TagExtractor : public PDFDevice {
 public:
  TagExtractor(Sink outfp, std::string_view codec) : outfp(std::move(outfp)), codec(codec) {}

  void begin_tag(const PSLiteral& tag, const PDFStackDict* props) {
    write(tag_opening_text(tag, props));
    stack.push_back(tag);
  }

  // Closes the innermost open tag; nothing when none is open.
  void end_tag() {
    if (stack.empty()) return;
    const PSLiteral tag = std::move(stack.back());
    stack.pop_back();
    std::string storage;
    write("</" + std::string(enc(tag.name(), storage)) + ">");
  }

  // An opening tag that opens nothing: the stack is left as it was.
  void do_tag(const PSLiteral& tag, const PDFStackDict* props) {
    begin_tag(tag, props);
    stack.pop_back();
  }

  void write(std::string_view text) { sink_write(outfp, text); }
  void flush() { sink_flush(outfp); }

  uint32_t pageno() const { return pageno_; }
  // Wraps modulo 2^32.
  void increment_pageno() { ++pageno_; }

  Sink outfp;
  std::string codec;  // kept for the record
  std::vector<PSLiteral> stack;  // open tags, outermost first
  std::optional<Matrix> ctm;  // never set or read by this device

 private:
  uint32_t pageno_ = 0;
};

}  // namespace vostrel
