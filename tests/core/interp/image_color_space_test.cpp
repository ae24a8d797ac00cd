/*
 * Turns colour space operands into component counts, models and palettes through
 * ImageColorSpaceResolver and compares the outcome as text. A table row goes through resolved(),
 * which writes the value and its helper objects into a small PDF, opens it, reads objects 5 and 6
 * back and resolves /V against the resources in object 5. describe() then flattens the answer to
 * one string, so a row pins every part of it at once. A separate test drives the resolver with no
 * document at all.
 */
#include "interp/image_color_space_resolver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "doc_run.h"

namespace vostrel {
namespace {

// The models array is indexed by the enum's numeric value, so its labels must stay in the
// enumerators' order. Palette bytes are printed in full, which makes an expected string fix the
// table's length as well as its content.
std::string describe(const ImageColorSpace& cs) {
  if (!cs.known()) return "unknown";
  const char* models[] = {"gray", "rgb", "other"};
  std::string out = std::to_string(cs.ncomponents) + " " + models[static_cast<int>(cs.model)];
  if (cs.indexed) {
    out += " indexed " + std::to_string(cs.base_components) + " " + models[static_cast<int>(cs.base_model)] + " " +
           std::to_string(cs.hival) + " ";
    for (uint8_t b : cs.lookup) out += std::to_string(b) + ",";
  }
  return out;
}

// Object 5 is the page's resources; object 6's /V is resolved against them.
std::string resolved(const std::string& value, const std::map<int, std::string>& objects = {}) {
  // Objects 5 and 6 are assigned and so replace a row's own entries, while 30 and 31 are only
  // filled in when the row has not set them. /Ref leads through object 31 to /CS1 and on to the
  // one-component profile in object 30, hence "1 gray".
  std::map<int, std::string> all = objects;
  all[5] = "<< /ColorSpace << /CS0 /DeviceRGB /CS1 [/ICCBased 30 0 R] /Loop /Loop /Ref 31 0 R >> >>";
  all[6] = "<< /V " + value + " >>";
  all.try_emplace(30, test::PdfBuilder::stream("/N 1", "profile"));
  all.try_emplace(31, "/CS1");
  auto doc = test::open_pdf(test::one_page_pdf("5 0 R", "", all));
  if (!doc) return "no document";
  auto resources = doc->getobj(5);
  auto holder = doc->getobj(6);
  if (!resources.ok() || !holder.ok() || !resources->dict_if() || !holder->dict_if()) return "no objects";
  return describe(ImageColorSpaceResolver(doc.get(), *resources->dict_if()).resolve(holder->get("V")));
}

TEST(ImageColorSpaceResolver, CountsComponentsOfEveryForm) {
  struct Case {
    std::string value;
    std::map<int, std::string> objects;
    std::string expected;
  };
  // Indexed rows show the trimming: hival 1 over RGB keeps (1 + 1) * 3 = 6 of the 8 bytes given. A
  // hival of 300 becomes 255 and -4 becomes 0, while a table shorter than hival asks for stays
  // short. An indexed base that cannot be used still counts as one component, with an empty table.
  const Case cases[] = {
      {"/DeviceGray", {}, "1 gray"},
      {"/RGB", {}, "3 rgb"},
      {"/DeviceCMYK", {}, "4 other"},
      {"10 0 R", {{10, "/DeviceRGB"}}, "3 rgb"},
      {"10 0 R", {{10, "11 0 R"}, {11, "[/CalRGB << >>]"}}, "3 rgb"},
      {"[/CalGray << >>]", {}, "1 gray"},
      {"[/Lab << >>]", {}, "3 other"},
      {"[/Separation /Spot /DeviceCMYK 10 0 R]", {}, "1 other"},
      {"[/DeviceN [/A /B /C /D /E] /DeviceCMYK 10 0 R]", {}, "5 other"},
      {"[/DeviceN 10 0 R /DeviceCMYK 11 0 R]", {{10, "[/A /B]"}}, "2 other"},
      {"[/ICCBased 10 0 R]", {{10, test::PdfBuilder::stream("/N 3", "p")}}, "3 rgb"},
      {"[/ICCBased 10 0 R]", {{10, test::PdfBuilder::stream("/N 4", "p")}}, "4 other"},
      {"[/ICCBased 10 0 R]", {{10, test::PdfBuilder::stream("/N 0 /Alternate /DeviceRGB", "p")}}, "3 rgb"},
      {"[/ICCBased 10 0 R]", {{10, test::PdfBuilder::stream("/N 1000", "p")}}, "unknown"},
      {"[/ICCBased 10 0 R]", {{10, "<< /N 3 >>"}}, "unknown"},
      // Names the resources define, also through a reference.
      {"/CS0", {}, "3 rgb"},
      {"/CS1", {}, "1 gray"},
      {"/Ref", {}, "1 gray"},
      {"/Nothing", {}, "unknown"},
      {"/Pattern", {}, "unknown"},
      {"[/Indexed /DeviceRGB 1 <ff000000ff00ffff>]", {}, "1 other indexed 3 rgb 1 255,0,0,0,255,0,"},
      {"[/I /G 2 10 0 R]", {{10, test::PdfBuilder::stream("", "abcdef")}}, "1 other indexed 1 gray 2 97,98,99,"},
      {"[/Indexed /CS1 300 <0102>]", {}, "1 other indexed 1 gray 255 1,2,"},
      {"[/Indexed /DeviceGray -4 <0102>]", {}, "1 other indexed 1 gray 0 1,"},
      {"[/Indexed [/Indexed /DeviceGray 1 <00>] 1 <0000>]", {}, "1 other indexed 0 other 0 "},
      {"[/Indexed /DeviceGray]", {}, "1 other indexed 0 other 0 "},
      // Cycles and long chains end.
      {"/Loop", {}, "unknown"},
      {"10 0 R", {{10, "11 0 R"}, {11, "10 0 R"}}, "unknown"},
      {"10 0 R", {{10, "[/Indexed 10 0 R 1 <00>]"}}, "1 other indexed 0 other 0 "},
      {"[/ICCBased 10 0 R]", {{10, test::PdfBuilder::stream("/Alternate [/ICCBased 10 0 R]", "p")}}, "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolved(c.value, c.objects), c.expected) << c.value;
}

// A null document leaves references unresolved, but a device name needs no lookup and still
// resolves.
TEST(ImageColorSpaceResolver, WithoutADocumentReferencesStayUnknown) {
  const PDFDict resources;
  ImageColorSpaceResolver r(nullptr, resources);
  const PDFObject ref = PDFObject::make_ref(3, 0);
  const PDFObject name = PDFObject::make_name("DeviceRGB");
  EXPECT_EQ(describe(r.resolve(&ref)), "unknown");
  EXPECT_EQ(describe(r.resolve(&name)), "3 rgb");
  EXPECT_EQ(describe(r.resolve(nullptr)), "unknown");
}

}  // namespace
}  // namespace vostrel
