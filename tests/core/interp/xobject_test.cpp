/*
 * Runs short page contents through the page interpreter and checks what reaches a recording
 * device: the ordered log of calls, the graphics state at paint time and the images passed on. A
 * DocRun builds a document from page resources, page content and numbered objects and interprets
 * it on construction, so the tests check ok() and then read the log, the device or the
 * interpreter's maps. Other tests do without a document, through PageRun or make_page, or call the
 * resource and font helpers directly. The last groups cover diagnostics, limits on nested forms,
 * cancellation and the sharing of fonts and encodings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "doc_run.h"
#include "font/pdf_cid_font.h"

namespace vostrel {
namespace {

using test::DocRun;
using test::form;
using Lines = std::vector<std::string>;

// One page that draws one form. The form is stored as object 5 and the page knows it as X1, so a
// Do of another name finds nothing.
struct FormCase {
  std::string page_content;
  std::string form_dict;
  std::string form_content;
  // The device calls expected, in order. An empty list means that the form was dropped before
  // begin_figure, not that it was drawn empty.
  Lines calls;
};

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, DeviceCalls) {
  const FormCase& c = GetParam();
  DocRun r("<< /XObject << /X1 5 0 R >> >>", c.page_content, {{5, form(c.form_dict, c.form_content)}});
  ASSERT_TRUE(r.ok());
  // The log is compared as a whole, so an extra or reordered call fails as surely as a missing
  // one.
  EXPECT_EQ(r.body(), c.calls);
}

// begin_figure carries the form's own Matrix, while the ctm line after it carries the product with
// the page's matrix: [2 0 0 2 10 10] under a page shift of 5 5 gives 2 0 0 2 15 15. A Matrix that
// is too short or holds a string falls back to identity and the form still draws. A BBox is
// stricter: extra numbers are ignored, but three numbers or a string drop the form. In the last
// case the form's two Q find its own stack empty and cause no ctm call, so the page's q is still
// there for the page's Q.
INSTANTIATE_TEST_SUITE_P(
    Xobjects, Forms,
    ::testing::Values(
        FormCase{"/X1 Do", "/BBox [0 0 100 50]", "0 0 m 1 1 l S",
                 {"begin_figure X1 [0 0 100 50] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "paint S-- [m 0 0 l 1 1]",
                  "end_figure X1", "ctm 1 0 0 1 0 0"}},
        FormCase{"1 0 0 1 5 5 cm /X1 Do", "/BBox [0 0 10 10] /Matrix [2 0 0 2 10 10]", "",
                 {"ctm 1 0 0 1 5 5", "begin_figure X1 [0 0 10 10] 2 0 0 2 10 10", "ctm 2 0 0 2 15 15",
                  "end_figure X1", "ctm 1 0 0 1 5 5"}},
        FormCase{"/X1 Do", "/BBox [0 0 1 1] /Matrix [2 0 0 2 10]", "",
                 {"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "end_figure X1",
                  "ctm 1 0 0 1 0 0"}},
        FormCase{"/X1 Do", "/BBox [0 0 1 1] /Matrix [2 0 0 2 (x) 0]", "",
                 {"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "end_figure X1",
                  "ctm 1 0 0 1 0 0"}},
        FormCase{"/X1 Do", "/BBox [0 0 1 1 9]", "",
                 {"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "end_figure X1",
                  "ctm 1 0 0 1 0 0"}},
        FormCase{"/X1 Do", "/BBox [0 0 1]", "0 0 m S", {}},
        FormCase{"/X1 Do", "/BBox [0 (a) 1 1]", "0 0 m S", {}},
        FormCase{"/X1 Do", "", "0 0 m S", {}},
        FormCase{"/X2 Do (x) Do Do", "/BBox [0 0 1 1]", "", {}},
        // A form that invokes itself by the same name draws once.
        FormCase{"/X1 Do", "/BBox [0 0 1 1] /Resources << /XObject << /X1 5 0 R >> >>", "/X1 Do 0 0 m S",
                 {"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "paint S-- [m 0 0]",
                  "end_figure X1", "ctm 1 0 0 1 0 0"}},
        // The page's path and colour survive the form; the form starts fresh.
        FormCase{"1 0 0 rg 0 0 m /X1 Do 5 5 l f", "/BBox [0 0 1 1]", "1 1 m f",
                 {"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "paint -F- [m 1 1]",
                  "end_figure X1", "ctm 1 0 0 1 0 0", "paint -F- [m 0 0 l 5 5]"}},
        // Operands before Do stay with the page; the form has its own stack.
        FormCase{"q 2 0 0 2 0 0 cm /X1 Do Q", "/BBox [0 0 1 1]", "3 w 1 1 m S Q Q",
                 {"ctm 2 0 0 2 0 0", "begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 2 0 0 2 0 0",
                  "paint S-- [m 1 1]", "end_figure X1", "ctm 2 0 0 2 0 0", "ctm 1 0 0 1 0 0"}}));

// Checks both directions of isolation: the page's red and width 4 must not leak into the form, and
// the form's green, font and character spacing must not leak back.
TEST(XObjects, FormStateIsFreshAndRestored) {
  // Tf and Tc come after the form's fill, so they appear in neither painted state. A leak of them
  // would show in the text state read after the page has finished.
  DocRun r("<< /XObject << /X1 5 0 R >> >>", "1 0 0 rg 4 w 0 0 m /X1 Do 5 5 l f",
           {{5, form("/BBox [0 0 1 1]", "0 1 0 rg 1 1 m f /F1 9 Tf 3 Tc")}});
  ASSERT_TRUE(r.ok());
  // The form is drawn between the page's m and f, so its fill is recorded first and the page's
  // second.
  ASSERT_EQ(r.dev.painted_states.size(), 2u);
  EXPECT_EQ(r.dev.painted_states[0].ncolor, Color::rgb(0, 1, 0));
  // The form never sets a width, so this is the starting value of a fresh state and not the page's
  // 4.
  EXPECT_EQ(r.dev.painted_states[0].linewidth, 0);
  EXPECT_EQ(r.dev.painted_states[1].ncolor, Color::rgb(1, 0, 0));
  EXPECT_EQ(r.dev.painted_states[1].linewidth, 4);
  EXPECT_EQ(r.interp.textstate().charspace, 0);
  EXPECT_FALSE(r.interp.textstate().fontname.has_value());
}

// A form's own Resources replace the page's as a whole, with no fallback for names they lack. A
// form without Resources uses the page's.
TEST(XObjects, FormResourcesReplaceThePagesOrInheritThem) {
  const std::string page_res = "<< /XObject << /X1 5 0 R /Im 6 0 R >> /Font << /F1 7 0 R >> >>";
  const std::string image = test::PdfBuilder::stream("/Subtype /Image /Width 1 /Height 1", "x");
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  {
    // Own resources (indirect): the page's image and font are not seen.
    DocRun r(page_res, "/X1 Do",
             {{5, form("/BBox [0 0 1 1] /Resources 8 0 R", "/Im Do /F1 5 Tf /Own Do")}, {6, image}, {7, font},
              {8, "<< /XObject << /Own 6 0 R >> >>"}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.body(), (Lines{"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0",
                               "begin_figure Own [0 0 1 1] 1 0 0 1 0 0", "image Own", "end_figure Own",
                               "end_figure X1", "ctm 1 0 0 1 0 0"}));
  }
  {
    // No resources: the page's are loaded again for the form.
    DocRun r(page_res, "/X1 Do", {{5, form("/BBox [0 0 1 1]", "/Im Do /F1 5 Tf")}, {6, image}, {7, font}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.body(), (Lines{"begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0",
                               "begin_figure Im [0 0 1 1] 1 0 0 1 0 0", "image Im", "end_figure Im",
                               "end_figure X1", "ctm 1 0 0 1 0 0"}));
    // The page's maps are in place after the form: F1 alone here, and X1 with Im below.
    EXPECT_EQ(r.interp.fontmap().size(), 1u);
    EXPECT_EQ(r.interp.xobjmap().size(), 2u);
  }
}

// Of three candidates one is drawn. I2 lacks a Height, and I3 gives its Subtype as a string where
// a name is needed, so both are skipped without a device call.
TEST(XObjects, ImageXObjects) {
  DocRun r("<< /XObject << /I1 5 0 R /I2 6 0 R /I3 7 0 R >> >>", "/I1 Do /I2 Do /I3 Do",
           {{5, test::PdfBuilder::stream("/Subtype /Image /Width 2 /Height 3 /BitsPerComponent 8", "abcdef")},
            {6, test::PdfBuilder::stream("/Subtype /Image /Width 2", "ab")},
            {7, test::PdfBuilder::stream("/Subtype (Image) /Width 2 /Height 1", "ab")}});
  ASSERT_TRUE(r.ok());
  // An image is framed by the unit square whatever its pixel size, here 2 by 3, and unlike a form
  // it causes no ctm calls.
  EXPECT_EQ(r.body(), (Lines{"begin_figure I1 [0 0 1 1] 1 0 0 1 0 0", "image I1", "end_figure I1"}));
  ASSERT_EQ(r.dev.images.size(), 1u);
  EXPECT_EQ(r.dev.images[0].rawdata.view(), "abcdef");
  EXPECT_EQ(*r.dev.images[0].get("Height")->int_if(), 3);
}

// A JBIG2 stream needs its shared globals to decode, so the interpreter puts the referenced stream
// itself into DecodeParms when it loads the XObject. A consumer of the image then needs no
// document to look up the reference.
TEST(XObjects, Jbig2GlobalsAreResolvedInImageStreams) {
  DocRun r("<< /XObject << /I1 5 0 R /I2 7 0 R >> >>", "",
           {{5, test::PdfBuilder::stream("/Subtype /Image /Width 1 /Height 1 /Filter [/DCTDecode /jbig2decode] "
                                         "/DecodeParms [null << /JBIG2Globals 6 0 R >>]",
                                         "x")},
            {6, test::PdfBuilder::stream("", "GLOBALS")},
            {7, test::PdfBuilder::stream("/Subtype /Image /Width 1 /Height 1 /Filter /DCTDecode "
                                         "/DecodeParms << /JBIG2Globals 6 0 R >>",
                                         "x")}});
  ASSERT_TRUE(r.ok());
  const PDFObject* parms = r.interp.xobjmap().at("I1")->get("DecodeParms");
  // The size is checked before the second element is indexed below.
  ASSERT_TRUE(parms && parms->array_if() && parms->array_if()->size() == 2);
  const PDFObject* g = (*parms->array_if())[1].get("JBIG2Globals");
  ASSERT_TRUE(g && g->stream_if());
  EXPECT_EQ(g->stream_if()->rawdata.view(), "GLOBALS");
  // I2 carries the same JBIG2Globals key under another filter, which shows that the filter decides
  // and not the presence of the key.
  const PDFObject* other = r.interp.xobjmap().at("I2")->get("DecodeParms")->get("JBIG2Globals");
  EXPECT_TRUE(other->is_ref());  // not a JBIG2 stream: untouched
}

// Detection ignores letter case and accepts Filter as a single name or as an array.
TEST(XObjects, Jbig2FilterDetection) {
  struct Case {
    std::string filter;
    bool jbig2;
  };
  const Case cases[] = {{"JBIG2Decode", true}, {"jbig2DECODE", true}, {"DCTDecode", false}, {"", false}};
  for (const auto& c : cases) {
    PDFDict attrs;
    if (!c.filter.empty()) attrs.emplace("Filter", PDFObject::make_name(c.filter));
    EXPECT_EQ(PDFPageInterpreterBase::stream_has_jbig2_filter(PDFStream(attrs, Bytes{})), c.jbig2) << c.filter;
    PDFDict in_array;
    // The tested name comes second, so a check of just the first array element would fail here.
    in_array.emplace("Filter", PDFObject::make_array({PDFObject::make_name("A"), PDFObject::make_name(c.filter)}));
    EXPECT_EQ(PDFPageInterpreterBase::stream_has_jbig2_filter(PDFStream(in_array, Bytes{})), c.jbig2);
  }
}

// ---- Inline images ----

TEST(InlineImages, NamesRunOnAcrossFormsAndKeysExpand) {
  // The page has an inline image on either side of a form that holds a third. The numbers follow
  // drawing order through the form, giving inline0, inline1 inside X1, then inline2.
  DocRun r("<< /XObject << /X1 5 0 R >> >>",
           "BI /W 2 /H 2 /BPC 8 /CS /RGB ID abcd\nEI /X1 Do BI /IM true /F /AHx /DP << /K -1 /P null >> "
           "/D [1 /N (s) [2] null] /Foo /Bar ID zz EI",
           {{5, form("/BBox [0 0 1 1]", "BI /W 1 /H 1 ID q EI")}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.body(), (Lines{"begin_figure inline0 [0 0 1 1] 1 0 0 1 0 0", "image inline0", "end_figure inline0",
                             "begin_figure X1 [0 0 1 1] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0",
                             "begin_figure inline1 [0 0 1 1] 1 0 0 1 0 0", "image inline1", "end_figure inline1",
                             "end_figure X1", "ctm 1 0 0 1 0 0", "begin_figure inline2 [0 0 1 1] 1 0 0 1 0 0",
                             "image inline2", "end_figure inline2"}));
  ASSERT_EQ(r.dev.images.size(), 3u);
  const PDFStream& a = r.dev.images[0];
  // Four keys went in, so four here means that the long names replaced the short ones instead of
  // being added beside them.
  EXPECT_EQ(a.attrs.size(), 4u);
  EXPECT_EQ(*a.get("Width")->int_if(), 2);
  EXPECT_EQ(*a.get("Height")->int_if(), 2);
  EXPECT_EQ(*a.get("BitsPerComponent")->int_if(), 8);
  // Only the key CS is expanded. Its value stays RGB, just as the filter value AHx does below.
  EXPECT_EQ(*a.get("ColorSpace")->name_if(), "RGB");
  // The newline before EI separates the data from the operator and is not part of the four bytes.
  EXPECT_EQ(a.rawdata.view(), "abcd");
  // Index 1 is the image drawn inside the form, so the page's second image is at index 2.
  const PDFStream& c = r.dev.images[2];
  EXPECT_EQ(*c.get("ImageMask")->bool_if(), true);
  EXPECT_EQ(*c.get("Filter")->name_if(), "AHx");
  const PDFObject* dp = c.get("DecodeParms");
  ASSERT_TRUE(dp && dp->dict_if());
  EXPECT_EQ(*dp->get("K")->int_if(), -1);
  // A null inside a dictionary value is kept, in contrast to the array below, which loses its
  // null.
  EXPECT_TRUE(dp->get("P")->is_null());
  const PDFArray* d = c.get("D")->array_if();
  ASSERT_TRUE(d);
  // Of the five elements written, the number, the name and the string remain; the nested array and
  // the null are dropped.
  EXPECT_EQ(*d, (PDFArray{PDFObject::make_int(1), PDFObject::make_name("N"), PDFObject::make_string("s")}));
  EXPECT_EQ(*c.get("Foo")->name_if(), "Bar");
  // The counter holds the next free number, so after inline0 to inline2 it is 3.
  EXPECT_EQ(r.interp.inline_image_id(), 3u);
}

// The counter belongs to the interpreter and is not reset by process_page, so images on different
// pages get distinct names.
TEST(InlineImages, NumberingContinuesOverPagesOfOneInterpreter) {
  PDFResourceManager rsrc;
  test::RecordingDevice dev;
  PDFPageInterpreter<test::RecordingDevice> interp(rsrc, dev);
  interp.process_page(test::make_page("BI ID x EI"), nullptr);
  interp.process_page(test::make_page("BI /W 1 ID x EI"), nullptr);
  // The index counts through the complete log, including what the first page wrote. An added or
  // removed device call on a page shifts it.
  EXPECT_EQ(dev.log[9], "image inline1");
  EXPECT_TRUE(dev.images[0].attrs.empty());  // passed on without any check
}

// ---- Forms without a document ----

TEST(XObjects, DirectStreamsWithoutDocument) {
  // A stream placed directly in the resource dictionary needs no lookup, so it draws with no
  // document at hand. References are left out of the maps in that case.
  PDFDict form_attrs;
  form_attrs.emplace("Subtype", PDFObject::make_name("Form"));
  // Integers and reals are mixed on purpose: both count as BBox numbers and are logged as 2.5 and
  // 4.
  form_attrs.emplace("BBox", PDFObject::make_array({PDFObject::make_int(0), PDFObject::make_int(0),
                                                    PDFObject::make_real(2.5), PDFObject::make_int(4)}));
  std::string body = "0 0 m S";
  PDFDict xobjects;
  xobjects.emplace("Fm", PDFObject::make_stream(PDFStream(form_attrs, Bytes(body.begin(), body.end()))));
  xobjects.emplace("Ref", PDFObject::make_ref(9, 0));  // unresolvable without a document
  PDFDict fonts;
  fonts.emplace("F1", PDFObject::make_ref(10, 0));
  PDFDict res;
  res.emplace("XObject", PDFObject::make_dict(xobjects));
  res.emplace("Font", PDFObject::make_dict(fonts));
  test::PageRun r("/Fm Do /Ref Do", res);
  EXPECT_EQ(r.body(), (Lines{"begin_figure Fm [0 0 2.5 4] 1 0 0 1 0 0", "ctm 1 0 0 1 0 0", "paint S-- [m 0 0]",
                             "end_figure Fm", "ctm 1 0 0 1 0 0"}));
  // Fm is the one entry; Ref was dropped at loading, so its Do finds nothing.
  EXPECT_EQ(r.interp.xobjmap().size(), 1u);
  EXPECT_TRUE(r.interp.fontmap().empty());
}

// ---- Fonts ----

TEST(Resources, FontsAreBuiltPerEntryAndSelectedByTf) {
  const std::string helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  DocRun r("<< /Font << /F1 5 0 R /F2 6 0 R /Bad 7 0 R /Direct << /Subtype /Type1 /BaseFont /Courier >> >> >>",
           "/F1 12 Tf /F9 10 Tf", {{5, helv}, {6, "<< /Subtype /Type1 >>"}, {7, "42"}});
  ASSERT_TRUE(r.ok());
  const auto& fm = r.interp.fontmap();
  // Four entries give three fonts: Bad refers to the number 42, not a dictionary, and is left out.
  // Direct needs no object of its own.
  EXPECT_EQ(fm.size(), 3u);
  EXPECT_EQ(fm.count("Bad"), 0u);
  ASSERT_EQ(fm.count("F1"), 1u);
  EXPECT_EQ(r.interp.textstate().font, fm.at("F1"));  // F9 is missing: the font stays
  // Tf stores the name and size even when the lookup fails, so the state can name F9 while the
  // font object is still F1's.
  EXPECT_EQ(r.interp.textstate().fontname, std::optional<std::string>("F9"));
  EXPECT_EQ(r.interp.textstate().fontsize, 10);
  // The resource name stands in for a missing font name.
  EXPECT_EQ(fm.at("F2")->fontname(), std::optional<std::string_view>("F2"));
  EXPECT_EQ(fm.at("F1")->fontname(), std::optional<std::string_view>("Helvetica"));
}

// The descendant's own Subtype must survive the merge, or the font would be built as Type0 again.
// An empty DescendantFonts array or a first element that is not a dictionary gives no spec.
TEST(Resources, Type0SpecTakesTheDescendantWithTheType0Entries) {
  PDFDict desc;
  desc.emplace("Subtype", PDFObject::make_name("CIDFontType2"));
  desc.emplace("ToUnicode", PDFObject::make_name("Own"));
  PDFDict type0;
  type0.emplace("Subtype", PDFObject::make_name("Type0"));
  type0.emplace("DescendantFonts", PDFObject::make_array({PDFObject::make_dict(desc)}));
  // The entries used here are direct objects, so a null document is enough.
  auto d = PDFPageInterpreterBase::get_descendant_font_spec(type0, nullptr);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(*dict_get(*d, "Subtype")->name_if(), "CIDFontType2");
  type0["DescendantFonts"] = PDFObject::make_array({});
  EXPECT_FALSE(PDFPageInterpreterBase::get_descendant_font_spec(type0, nullptr).has_value());
  type0["DescendantFonts"] = PDFObject::make_array({PDFObject::make_int(1)});
  EXPECT_FALSE(PDFPageInterpreterBase::get_descendant_font_spec(type0, nullptr).has_value());

  // ToUnicode: a name gives no bytes; a direct stream its stored bytes.
  EXPECT_FALSE(PDFPageInterpreterBase::extract_tounicode(desc, nullptr).has_value());
  PDFDict with_stream;
  with_stream.emplace("ToUnicode", PDFObject::make_stream(PDFStream(PDFDict{}, Bytes{'c', 'm'})));
  EXPECT_EQ(PDFPageInterpreterBase::extract_tounicode(with_stream, nullptr), std::optional<Bytes>(Bytes{'c', 'm'}));
}

// Both dictionaries may carry a ToUnicode. The Type0 one takes precedence, and the descendant's is
// the fallback.
TEST(Resources, Type0ToUnicodeOfTheType0DictionaryWins) {
  // Builds a character map with one entry, sending code 1 to the given UTF-16 value in hex: 0041
  // gives A and 0042 gives B, so the letter tells which map was used.
  auto cmap = [](const char* uni) {
    std::string s = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n"
                    "<0000> <FFFF>\nendcodespacerange\n1 beginbfchar\n<0001> <" +
                    std::string(uni) + ">\nendbfchar\nendcmap\nend\nend\n";
    return test::PdfBuilder::stream("", s);
  };
  const std::string desc = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /ToUnicode 8 0 R >>";
  {
    // Object 7 belongs to the Type0 dictionary and object 8 to the descendant, so the result A
    // proves that 7 won.
    DocRun r("<< /Font << /F0 5 0 R >> >>", "",
             {{5, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 7 0 R >>"},
              {6, desc}, {7, cmap("0041")}, {8, cmap("0042")}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.interp.fontmap().at("F0")->to_unichr(1), std::optional<std::string>("A"));
  }
  {
    // The descendant is unchanged and the Type0 dictionary has no ToUnicode, so the same code now
    // gives B.
    DocRun r("<< /Font << /F0 5 0 R >> >>", "",
             {{5, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [6 0 R] >>"}, {6, desc},
              {8, cmap("0042")}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.interp.fontmap().at("F0")->to_unichr(1), std::optional<std::string>("B"));
  }
}

// Font ids start at 1 and rise with each font built. With caching, object 5 keeps its id on the
// second request; a font without an object id has no key to be found by and gets a new number
// every time.
TEST(Resources, ResourceManagerFontIds) {
  PDFResourceManager caching(true);
  EXPECT_EQ(caching.get_font(5, {}), 1u);
  EXPECT_EQ(caching.get_font(5, {}), 1u);
  EXPECT_EQ(caching.get_font(6, {}), 2u);
  EXPECT_EQ(caching.get_font(std::nullopt, {}), 3u);
  EXPECT_EQ(caching.get_font(std::nullopt, {}), 4u);
  EXPECT_TRUE(caching.caching_enabled());
  PDFResourceManager plain = PDFResourceManager::with_caching(false);
  EXPECT_EQ(plain.get_font(5, {}), 1u);
  // Without caching the same object id counts as a new font.
  EXPECT_EQ(plain.get_font(5, {}), 2u);
  EXPECT_FALSE(plain.caching_enabled());
}

// An empty dictionary together with a null document is accepted input and leaves no entries
// behind.
TEST(Resources, EmptyResourcesEmptyTheMaps) {
  test::PageRun r("");
  r.interp.init_resources(PDFDict{}, nullptr);
  EXPECT_TRUE(r.interp.fontmap().empty());
  EXPECT_TRUE(r.interp.xobjmap().empty());
  EXPECT_TRUE(r.interp.resources().empty());
}

// ---- Diagnostics ----

TEST(Diagnostics, LinesOnStandardError) {
  ::testing::internal::CaptureStderr();
  // The interpreter runs inside the constructor, so the capture has to begin before it. The final
  // argument switches diagnostics on explicitly.
  DocRun r("<< /XObject << /X1 5 0 R >> >>", "/Nope Do /X1 Do",
           {{5, form("/BBox [0 0 1 1] /Resources << /XObject << /X1 5 0 R >> >>", "/X1 Do")}}, true);
  // Taken before the assertion below, which returns on failure and would otherwise leave the
  // capture open for later tests.
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok());
  // The Do line is written before the lookup, so even the unknown Nope appears. The length 6 is
  // the form's content, "/X1 Do". The inner call logs its Do line and is then refused as
  // recursive.
  EXPECT_EQ(err,
            "Do XObject: Nope\nDo XObject: X1\nDo Form XObject: X1\nDo Form XObject: X1 data len 6\n"
            "Do XObject: X1\nSkip recursive Form XObject: X1\n");
  ::testing::internal::CaptureStderr();
  DocRun quiet("<< >>", "/Nope Do", {}, false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Exactly "1" turns the output on; "true" and "11" do not, so the test is neither for a non-empty
// value nor for a prefix.
TEST(Diagnostics, EnvironmentValue) {
  struct Case {
    const char* value;
    bool on;
  };
  const Case cases[] = {{"1", true}, {"true", false}, {"11", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    // A null value stands for an unset variable, since setenv needs a string.
    if (c.value)
      setenv("VOSTREL_DEBUG_XOBJ", c.value, 1);
    else
      unsetenv("VOSTREL_DEBUG_XOBJ");
    EXPECT_EQ(read_debug_xobj_env(), c.on) << (c.value ? c.value : "unset");
    // Without an explicit switch the page reads the variable once.
    ::testing::internal::CaptureStderr();
    PDFResourceManager rsrc;
    test::RecordingDevice dev;
    // Made anew for each case, after the variable is set, so that a value read for an earlier case
    // cannot carry over.
    PDFPageInterpreter<test::RecordingDevice> interp(rsrc, dev);
    interp.process_page(test::make_page("/A Do"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.on ? "Do XObject: A\n" : "");
  }
  // The environment is shared by the whole process, so the variable is removed for the tests that
  // run later.
  unsetenv("VOSTREL_DEBUG_XOBJ");
}

// ---- Hostile forms ----

TEST(HostileForms, ChainDrawingEachNextTwiceStaysBounded) {
  // Form i draws form i + 1 twice, so without limits the last would run 2^39 times. The chain must
  // be at least kMaxFormDepth long for the depth check below to hold.
  const int depth = 40;
  std::map<int, std::string> objs;
  for (int i = 0; i < depth; ++i) {
    const int num = 5 + i;
    std::string next = "/X" + std::to_string(i + 1);
    // The last form has no Resources, and the X40 it names is defined nowhere.
    std::string res = i + 1 < depth ? "/Resources << /XObject << " + next + " " + std::to_string(num + 1) +
                                          " 0 R >> >>"
                                    : "";
    objs[num] = form("/BBox [0 0 1 1] " + res, next + " Do " + next + " Do 0 0 m S");
  }
  // Started before the DocRun, because constructing it does the work being timed.
  auto start = std::chrono::steady_clock::now();
  DocRun r("<< /XObject << /X0 5 0 R >> >>", "/X0 Do", objs);
  ASSERT_TRUE(r.ok());
  size_t figures = 0, max_depth = 0, open = 0;
  for (const auto& l : r.dev.log) {
    // rfind with position 0 is a starts-with test. open is raised before the maximum is taken, so
    // max_depth counts the current figure too.
    if (l.rfind("begin_figure", 0) == 0) ++figures, max_depth = std::max(max_depth, ++open);
    if (l.rfind("end_figure", 0) == 0) --open;
  }
  // Figures cut short by a limit must still be closed, or the device's nesting would be left
  // unbalanced.
  EXPECT_EQ(open, 0u);
  // A form run is charged kFormRunOperatorCost against the page's operator budget, which caps the
  // number of runs however they are nested.
  EXPECT_LE(figures, kMaxOperatorsPerPage / kFormRunOperatorCost);
  // Equality shows that the depth limit was both reached and kept.
  EXPECT_EQ(max_depth, kMaxFormDepth);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The check that stops a form from calling itself by the same name does not cover this: ten names,
// A to J, lead to the same object 5, so the runs branch until the budget is spent.
TEST(HostileForms, FormNamingItselfUnderManyNames) {
  std::string names, draws;
  for (char c = 'A'; c <= 'J'; ++c) {
    names += std::string("/") + c + " 5 0 R ";
    draws += std::string("/") + c + " Do ";
  }
  DocRun r("<< /XObject << /A 5 0 R >> >>", "/A Do",
           {{5, form("/BBox [0 0 1 1] /Resources << /XObject << " + names + ">> >>", draws)}});
  ASSERT_TRUE(r.ok());
  size_t figures = 0;
  for (const auto& l : r.dev.log) figures += l.rfind("begin_figure", 0) == 0;
  // The operator budget ends it, well past the 20,000 runs of real pages
  // with many small symbols: each run counts its setup, its ten resources
  // and its ten operators.
  EXPECT_GT(figures, 25000u);
  // The 20 is the ten resources plus the ten operators charged per run; the 1 leaves room for one
  // more run at the edge of the budget.
  EXPECT_LE(figures, kMaxOperatorsPerPage / (kFormRunOperatorCost + 20) + 1);
  // Spending the budget ends the drawing, but the page is still closed.
  EXPECT_EQ(r.dev.log.back(), "end_page 3");
}

TEST(HostileForms, ACancelledCallStopsThePageWithinAFewThousandOperators) {
  std::string content;
  // Each line holds three operators and one paint, so the full content has 60,000 operators and
  // 20,000 paints.
  for (int i = 0; i < 20000; ++i) content += "0 0 m 1 1 l S\n";
  auto paints = [](const test::RecordingDevice& dev) {
    size_t n = 0;
    for (const auto& l : dev.log) n += l.rfind("paint", 0) == 0;
    return n;
  };
  // The run that is not cancelled comes first and shows that the content does paint, which gives
  // the zero of the second run its meaning.
  for (bool cancelled : {false, true}) {
    auto token = std::make_shared<CancelToken>();
    if (cancelled) token->cancel();
    // The scope gets a raw pointer, so the token must outlive it. Declaring the token first
    // ensures this, as locals are destroyed in reverse order.
    CancelScope scope(token.get());
    PDFResourceManager rsrc;
    test::RecordingDevice dev;
    PDFPageInterpreter<test::RecordingDevice> interp(rsrc, dev);
    interp.process_page(test::make_page(content), nullptr);
    // The page is still closed; a cancelled one draws nothing (the token is
    // read at its first operator).
    EXPECT_EQ(dev.log.back().rfind("end_page", 0), 0u);
    EXPECT_EQ(paints(dev), cancelled ? 0u : 20000u);
  }
}

}  // namespace
}  // namespace vostrel

namespace vostrel {
namespace {

// Sharing goes by object number, not resource name: F1 on the page and G in the form both refer to
// object 6.
TEST(Resources, FontsOfOneObjectAreSharedWithinAPage) {
  const std::string helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  test::DocRun r("<< /Font << /F1 6 0 R >> /XObject << /X1 5 0 R >> >>", "/F1 9 Tf /X1 Do",
                 {{5, test::form("/BBox [0 0 1 1] /Resources << /Font << /G 6 0 R >> >>", "/G 9 Tf")},
                  {6, helv}});
  ASSERT_TRUE(r.ok());
  // After the form the page's font map is back; the form's G was the same font.
  ASSERT_EQ(r.interp.fontmap().count("F1"), 1u);
  EXPECT_EQ(r.interp.textstate().font, r.interp.fontmap().at("F1"));
  // Copied out of the map, because init_resources below replaces its contents.
  auto f1 = r.interp.fontmap().at("F1");
  // Loads G once more after the page has ended, now directly into the interpreter's map, where it
  // can be compared with the page's font.
  r.interp.init_resources(PDFDict{{"Font", PDFObject::make_dict(PDFDict{{"G", PDFObject::make_ref(6, 0)}})}},
                          r.doc.get());
  EXPECT_EQ(r.interp.fontmap().at("G"), f1);  // built once for the page
}

// An Encoding given by reference is built once per document and shared by the fonts that refer to
// it, even when their base fonts differ. A direct one has no object number to be shared under.
TEST(Resources, IndirectEncodingGivesTheDocumentsSharedMap) {
  test::DocRun r("<< /Font << /F1 5 0 R /F2 6 0 R /F3 8 0 R >> >>", "",
                 {{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 7 0 R >>"},
                  {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding 7 0 R >>"},
                  {7, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>"},
                  {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [65 /B] >> >>"}});
  ASSERT_TRUE(r.ok());
  const auto& fm = r.interp.fontmap();
  // Without this check two missing maps would compare equal below and pass as shared.
  ASSERT_NE(fm.at("F1")->cid2unicode(), nullptr);
  EXPECT_EQ(fm.at("F1")->cid2unicode(), fm.at("F2")->cid2unicode());
  // These are pointer comparisons. The empty object passed here plays no part if object 7 is
  // already built, and the document then returns the same map.
  EXPECT_EQ(fm.at("F1")->cid2unicode(), r.doc->get_or_build_font_encoding(7, PDFObject()));
  // The Differences array renames code 65, which is A in WinAnsiEncoding, to B. Getting B proves
  // that the array was applied.
  EXPECT_EQ(fm.at("F1")->to_unichr(65), std::optional<std::string>("B"));
  EXPECT_NE(fm.at("F3")->cid2unicode(), fm.at("F1")->cid2unicode());  // a direct Encoding: built by the font
  EXPECT_EQ(fm.at("F3")->to_unichr(65), std::optional<std::string>("B"));
}

}  // namespace
}  // namespace vostrel
