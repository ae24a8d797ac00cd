/*
 * Checks the device that turns marked-content calls into XML-like tags, by comparing the text that
 * reaches a sink. Opening a tag writes it and pushes its name on a stack, and closing pops that
 * name to write the end tag. Property values pass through two steps, first a typed notation such
 * as Int(3) and then escaping for the attribute, and the tests examine the steps both apart and
 * together. The rest covers a sink that fails, the page counter and calls that write nothing.
 */
#include "interp/device/tag_extractor.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/test_sinks.h"

namespace vostrel {
namespace {

// Holds a pointer, so whatever copy of the sink the device keeps still appends to the test's own
// string, which must outlive the device.
struct StringSink {
  std::string* out;
  void write_all(ByteView b) { out->append(b.begin(), b.end()); }
  void flush() {}
};

PSLiteral lit(std::string_view name) { return PSLiteral(name); }

PDFStackValue name(std::string s) { return PDFStackValue::make_name(std::move(s)); }

PDFStackValue dict(std::vector<std::pair<std::string, PDFStackValue>> entries) {
  PDFStackDict d;
  for (auto& [k, v] : entries) d.emplace(k, std::move(v));
  return PDFStackValue::make_dict(std::move(d));
}

TEST(TagExtractor, TagsOpenAndClose) {
  std::string out;
  TagExtractor<StringSink> dev(StringSink{&out}, "utf-8");
  dev.begin_tag(lit("P"), nullptr);
  EXPECT_EQ(out, "<P>");
  dev.begin_tag(lit("A&B"), nullptr);
  dev.end_tag();
  dev.end_tag();
  // end_tag takes no name, so the closing text comes from the stack: A&B was opened last and
  // closes first, escaped the same way in both tags.
  EXPECT_EQ(out, "<P><A&amp;B></A&amp;B></P>");
  // Nothing is open: nothing is written, nothing fails.
  dev.end_tag();
  EXPECT_EQ(out, "<P><A&amp;B></A&amp;B></P>");
  EXPECT_TRUE(dev.stack.empty());
}

TEST(TagExtractor, DoTagWritesAnOpeningTagOnly) {
  std::string out;
  TagExtractor<StringSink> dev(StringSink{&out}, "utf-8");
  dev.begin_tag(lit("Span"), nullptr);
  PDFStackDict props;
  props.emplace("MCID", PDFStackValue::make_int(1));
  dev.do_tag(lit("Artifact"), &props);
  // do_tag leaves the stack alone, so the single end_tag below closes Span and not Artifact.
  ASSERT_EQ(dev.stack.size(), 1u);
  dev.end_tag();
  EXPECT_EQ(out, "<Span><Artifact MCID=\"Int(1)\"></Span>");
}

TEST(TagExtractor, PropertiesInKeyOrder) {
  PDFStackDict props;
  props.emplace("MCID", PDFStackValue::make_int(3));
  props.emplace("Lang", name("en"));
  props.emplace("Alt", PDFStackValue::make_string({1, 2}));
  props.emplace("a<b", PDFStackValue::make_bool(true));
  // Order is by byte value, which puts the lowercase a<b after the uppercase keys. Keys are
  // escaped like values, and a string is listed as decimal byte values, since it need not be text.
  EXPECT_EQ(tag_opening_text(lit("P"), &props),
            "<P Alt=\"String([1, 2])\" Lang=\"Name(&quot;en&quot;)\" MCID=\"Int(3)\" "
            "a&lt;b=\"Bool(true)\">");
  PDFStackDict empty;
  // An empty dictionary gives the same text as a null one, without a stray space before the
  // bracket.
  EXPECT_EQ(tag_opening_text(lit("P"), &empty), "<P>");
}

TEST(TagExtractor, ValueNotation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    PDFStackValue value;
    const char* expected;
  };
  const Case cases[] = {
      {PDFStackValue::make_int(-42), "Int(-42)"},
      {PDFStackValue::make_int(std::numeric_limits<int64_t>::min()),
       "Int(-9223372036854775808)"},
      {PDFStackValue::make_real(3), "Real(3.0)"},
      {PDFStackValue::make_real(-0.25), "Real(-0.25)"},
      {PDFStackValue::make_real(0.1), "Real(0.1)"},
      {PDFStackValue::make_real(1e20), "Real(100000000000000000000.0)"},
      {PDFStackValue::make_real(nan), "Real(NaN)"},
      {PDFStackValue::make_real(-std::numeric_limits<double>::infinity()), "Real(-inf)"},
      {PDFStackValue::make_bool(false), "Bool(false)"},
      {name("a\"b\\c"), "Name(\"a\\\"b\\\\c\")"},
      {name("t\tn\nr\r\x01\x7f"), "Name(\"t\\tn\\nr\\r\\u{1}\\u{7f}\")"},
      {name("\xC3\xA9"), "Name(\"\xC3\xA9\")"},
      {PDFStackValue::make_string({}), "String([])"},
      {PDFStackValue::make_string({0, 255}), "String([0, 255])"},
      {PDFStackValue::make_array({}), "Array([])"},
      {PDFStackValue::make_array({PDFStackValue::make_int(1), name("x"),
                                  PDFStackValue::make_array({PDFStackValue::make_bool(true)})}),
       "Array([Int(1), Name(\"x\"), Array([Bool(true)])])"},
      // Nested dictionaries are written in key order too.
      {dict({{"b", PDFStackValue::make_int(2)},
             {"a", dict({{"z", PDFStackValue::make_real(1.5)}, {"y\"", name("n")}})},
             {"c", PDFStackValue::make_array({})}}),
       "Dict({\"a\": Dict({\"y\\\"\": Name(\"n\"), \"z\": Real(1.5)}), \"b\": Int(2), "
       "\"c\": Array([])})"},
      {dict({}), "Dict({})"},
  };
  for (const Case& c : cases) EXPECT_EQ(tag_value_notation(c.value), c.expected);
}

TEST(TagExtractor, NotationIsEscapedInTheAttribute) {
  PDFStackDict props;
  props.emplace("K", dict({{"x", name("<&>'")}}));
  // The notation is built first, as Dict({"x": Name("<&>'")}), and then escaped whole. That is why
  // the quotes it added itself also appear as &quot; and cannot end the attribute early.
  EXPECT_EQ(tag_opening_text(lit("T"), &props),
            "<T K=\"Dict({&quot;x&quot;: Name(&quot;&lt;&amp;&gt;&#x27;&quot;)})\">");
}

TEST(TagExtractor, FailingSinkKeepsTheStackAsIfWritten) {
  int attempts = 0, flushes = 0;
  TagExtractor<test::FailingSink> dev(test::FailingSink{&attempts, &flushes}, "utf-8");
  dev.begin_tag(lit("A"), nullptr);
  dev.begin_tag(lit("B"), nullptr);
  dev.do_tag(lit("C"), nullptr);
  // The stack follows the calls and not the success of the writes, so A and B are both open
  // although neither tag reached an output.
  ASSERT_EQ(dev.stack.size(), 2u);
  EXPECT_EQ(dev.stack.back().name(), "B");
  dev.end_tag();
  ASSERT_EQ(dev.stack.size(), 1u);
  EXPECT_EQ(dev.stack.back().name(), "A");
  dev.write("x");
  dev.flush();
  // One attempt for each of the two begin_tag calls, do_tag, end_tag and write: an earlier failure
  // does not stop later calls from trying.
  EXPECT_EQ(attempts, 5);
  EXPECT_EQ(flushes, 1);
}

TEST(TagExtractor, PageCounterAndRecord) {
  std::string out;
  TagExtractor<StringSink> dev(StringSink{&out}, "latin-1");
  EXPECT_EQ(dev.pageno(), 0u);
  dev.increment_pageno();
  dev.increment_pageno();
  EXPECT_EQ(dev.pageno(), 2u);
  EXPECT_EQ(dev.codec, "latin-1");
  EXPECT_FALSE(dev.ctm.has_value());
  // Other device operations keep their empty defaults.
  dev.begin_page(1, Rect{0, 0, 1, 1}, Matrix::identity());
  dev.set_ctm(Matrix::identity());
  dev.end_page(1);
  EXPECT_TRUE(out.empty());
  // The ctm field stays unset even after set_ctm, so it is not a record of that call.
  EXPECT_FALSE(dev.ctm.has_value());
  // The codec name is stored but does not change the output: under latin-1 the two UTF-8 bytes
  // still come out as they went in.
  dev.write("\xC3\xA9");
  EXPECT_EQ(out, "\xC3\xA9");
}

}  // namespace
}  // namespace vostrel
