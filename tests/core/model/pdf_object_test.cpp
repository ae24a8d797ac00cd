/*
 * Checks how PDFObject and PDFStream answer typed access, key lookup, copying and destruction.
 * Objects are built through the make functions and read either through accessors that return a
 * value or an error, or through the _if functions, which give direct access to the stored array,
 * dict or stream.
 */
#include "model/pdf_object.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

TEST(PDFObject, TypedAccessorsRefuseOtherVariants) {
  // A real is refused as an int even when its value is whole, while an int is accepted as a
  // number. A reference is refused too, not followed to its target.
  auto real = PDFObject::make_real(3.0);
  EXPECT_EQ(real.as_int().error().to_string(), "type error: expected int, got real");
  EXPECT_EQ(PDFObject::make_int(3).as_num().value(), 3.0);
  EXPECT_EQ(PDFObject::make_bool(true).as_num().error().to_string(),
            "type error: expected number, got bool");
  EXPECT_EQ(PDFObject::make_ref(1, 0).as_int().error().to_string(),
            "type error: expected int, got ref");
  auto stream = PDFObject::make_stream(PDFStream({{"Length", PDFObject::make_int(3)}}, Bytes{1, 2, 3}));
  // A stream carries a dictionary but does not pass for one; its entries are reached through the
  // stream itself.
  EXPECT_EQ(stream.as_dict().error().to_string(), "type error: expected dict, got stream");
  EXPECT_EQ(stream.stream_if()->get("Length")->as_int().value(), 3);
}

TEST(PDFStream, GetAnyTakesTheFirstPresentKey) {
  PDFStream s({{"W", PDFObject::make_int(1)}, {"Width", PDFObject::make_int(2)}}, Bytes{});
  // The order of the keys in the call decides, not their order in the dictionary. With no keys, or
  // none present, the result is null.
  EXPECT_EQ(s.get_any({"W", "Width"})->as_int().value(), 1);
  EXPECT_EQ(s.get_any({"Width", "W"})->as_int().value(), 2);
  EXPECT_EQ(s.get_any({}), nullptr);
  EXPECT_EQ(s.get_any({"H"}), nullptr);
}

TEST(PDFStream, DecryptedBytesDropDecodedDataAndLeaveCopiesAlone) {
  auto a = PDFObject::make_stream(PDFStream({}, Bytes{'a', 'b'}));
  PDFObject b = a;
  // Decoded data is set first to show that replacing the raw bytes discards it, since it would no
  // longer match them.
  b.stream_if()->data = Bytes{'x'};
  b.stream_if()->set_rawdata_decrypted(Bytes{'c'});
  EXPECT_TRUE(b.stream_if()->rawdata_is_decrypted());
  EXPECT_FALSE(b.stream_if()->data.has_value());
  EXPECT_EQ(a.stream_if()->get_rawdata().view(), "ab");
  EXPECT_FALSE(a.stream_if()->rawdata_is_decrypted());
}

TEST(PDFObject, DeepNestingIsDestroyedWithoutRecursion) {
  PDFObject o = PDFObject::make_array({});
  for (int i = 0; i < 1000000; ++i) {
    PDFArray a;
    // Moving is essential: a copy would duplicate the whole nesting on each pass. Every pass adds
    // two levels, an array and a dict.
    a.push_back(std::move(o));
    PDFDict d;
    d.emplace("K", PDFObject::make_array(std::move(a)));
    o = PDFObject::make_dict(std::move(d));
  }
  // Destroying two million levels would overflow the stack if it recursed.
  o = PDFObject::null();
  EXPECT_TRUE(o.is_null());
}

TEST(PDFObject, TypeNamesFollowTheVariantOrder) {
  const PDFObject objs[] = {PDFObject::null(),          PDFObject::make_bool(false),
                            PDFObject::make_int(0),     PDFObject::make_real(0),
                            PDFObject::make_name("n"),  PDFObject::make_string(Bytes{}),
                            PDFObject::make_array({}),  PDFObject::make_dict({}),
                            PDFObject::make_stream(PDFStream({}, Bytes{})),
                            PDFObject::make_ref(1, 0)};
  const char* names[] = {"null", "bool", "int", "real", "name",
                         "string", "array", "dict", "stream", "ref"};
  // Position i ties the type's number to its name, so a new variant needs an entry at the same
  // place in both arrays and a higher bound here.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(static_cast<int>(objs[i].type()), i);
    EXPECT_STREQ(objs[i].type_name(), names[i]);
  }
}

TEST(PDFObject, CopiesAreDeep) {
  PDFObject a = PDFObject::make_dict({{"K", PDFObject::make_array({PDFObject::make_int(1)})}});
  PDFObject b = a;
  // The change is made two levels down, so a copy that shared its inner array would show two
  // elements in both objects.
  b.dict_if()->at("K").array_if()->push_back(PDFObject::make_int(2));
  EXPECT_EQ(a.get("K")->array_if()->size(), 1u);
  EXPECT_EQ(b.get("K")->array_if()->size(), 2u);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace vostrel
