/*
 * Runs short content streams using the marked-content operators through the page interpreter and
 * compares the lines logged by the device with expected text. Pages run either without a document,
 * with resources built by hand, or from a small built document whose references can be followed.
 * Those two setups separate what an operand says by itself from what lookups through the document
 * add. The later tests cover self-reference, heavy sharing and excessive nesting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "doc_run.h"

namespace vostrel {
namespace {

using test::DocRun;
using test::PageRun;
using Lines = std::vector<std::string>;

// Builds the resource shape that BDC looks names up in: with key MC0 the result is << /Properties
// << /MC0 value >> >>.
PDFDict properties(const std::string& key, PDFObject value) {
  PDFDict props;
  props.emplace(key, std::move(value));
  PDFDict res;
  res.emplace("Properties", PDFObject::make_dict(std::move(props)));
  return res;
}

// Mixes entries that survive conversion with ones that do not. The null under Gone takes its key
// with it, and the null and the stream inside Arr are skipped, so the table expects {Arr:[1 2.5r]
// Lang:(en) MCID:5}.
PDFObject mc0_dict() {
  PDFDict d;
  d.emplace("MCID", PDFObject::make_int(5));
  d.emplace("Lang", PDFObject::make_string("en"));
  d.emplace("Gone", PDFObject());
  d.emplace("Arr", PDFObject::make_array({PDFObject::make_int(1), PDFObject(), PDFObject::make_real(2.5),
                                          PDFObject::make_stream(PDFStream(PDFDict{}, Bytes{}))}));
  return PDFObject::make_dict(std::move(d));
}

struct TagCase {
  std::string content;
  Lines calls;
};

class MarkedContent : public ::testing::TestWithParam<TagCase> {};

TEST_P(MarkedContent, WithoutDocument) {
  PageRun r(GetParam().content, properties("MC0", mc0_dict()));
  EXPECT_EQ(r.body(), GetParam().calls);
}

// Bad operands fall into two groups. With a tag name present but properties that cannot be found
// or are no dictionary, BDC still opens the tag with {}; with one operand or none it makes no
// call. EMC reaches the device even when nothing was opened. MP and DP leave no line, as
// RecordingDevice defines no do_tag.
INSTANTIATE_TEST_SUITE_P(
    Operators, MarkedContent,
    ::testing::Values(
        TagCase{"/P BMC EMC", {"begin_tag P", "end_tag"}},
        TagCase{"(x) BMC EMC EMC", {"end_tag", "end_tag"}},
        TagCase{"/Span <</MCID 3 /Alt (x)>> BDC", {"begin_tag Span {Alt:(x) MCID:3}"}},
        TagCase{"/Span <<>> BDC", {"begin_tag Span {}"}},
        TagCase{"/Span /MC0 BDC", {"begin_tag Span {Arr:[1 2.5r] Lang:(en) MCID:5}"}},
        TagCase{"/Span /MC9 BDC", {"begin_tag Span {}"}},
        TagCase{"/Span 5 BDC", {"begin_tag Span {}"}},
        TagCase{"<</MCID 3>> BDC", {}},
        TagCase{"/Span BDC", {}},
        TagCase{"BDC", {}},
        TagCase{"/Span <</A null /B [1 null 2] /C << /D true /E null >> /F /N>> BDC",
                {"begin_tag Span {B:[1 2] C:{D:true} F:/N}"}},
        TagCase{"/Span <</A [[1] <</X 1.5>>]>> BDC", {"begin_tag Span {A:[[1] {X:1.5r}]}"}},
        TagCase{"/P MP /P <<>> DP", {}}));

TEST(MarkedContentProps, PropertyEntryOfAnotherType) {
  PageRun r("/Span /MC0 BDC", properties("MC0", PDFObject::make_int(5)));
  EXPECT_EQ(r.body(), (Lines{"begin_tag Span {}"}));
  PageRun ref("/Span /MC0 BDC", properties("MC0", PDFObject::make_ref(5, 0)));
  EXPECT_EQ(ref.body(), (Lines{"begin_tag Span {}"}));  // no document to follow it
}

TEST(MarkedContentProps, ReferencesAreFollowedWithTheDocument) {
  // MC0 is a reference to a dictionary, MC1 a direct dictionary holding references, and MC2 a
  // dictionary that contains itself. A reference back to an object being expanded is dropped, so
  // object 7 gives [1 2] and object 8 gives {A:1}; the absent object 99 loses its key as well.
  DocRun r("<< /Properties 5 0 R >>", "/Span /MC0 BDC /Span /MC1 BDC /Span /MC2 BDC",
           {{5, "<< /MC0 6 0 R /MC1 << /Inner 7 0 R /Missing 99 0 R >> /MC2 8 0 R >>"},
            {6, "<< /MCID 5 /Lang (en) >>"},
            {7, "[1 7 0 R 2]"},
            {8, "<< /Self 8 0 R /A 1 >>"}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.body(), (Lines{"begin_tag Span {Lang:(en) MCID:5}", "begin_tag Span {Inner:[1 2]}",
                             "begin_tag Span {A:1}"}));
}

TEST(MarkedContentProps, NonAsciiNamesFindTheirResources) {
  // The document reads name bytes one per character; the content reads them
  // as UTF-8. Lookups try both.
  DocRun r("<< /Properties << /M#C3#A9 << /MCID 1 >> >> /XObject << /F#C3#A9 5 0 R >> >>",
           "/Span /M#C3#A9 BDC /F#C3#A9 Do",
           {{5, test::PdfBuilder::stream("/Subtype /Image /Width 1 /Height 1", "x")}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.body(), (Lines{"begin_tag Span {MCID:1}", "begin_figure F\xC3\xA9 [0 0 1 1] 1 0 0 1 0 0",
                             "image F\xC3\xA9", "end_figure F\xC3\xA9"}));
}

TEST(MarkedContentProps, SharedReferencesCannotExpandExponentially) {
  // Object n is [n+1 0 R n+1 0 R]: 2^40 leaves when expanded naively.
  std::map<int, std::string> objs;
  const int levels = 40;
  objs[5] = "<< /MC0 << /V 10 0 R >> >>";
  for (int i = 0; i < levels; ++i) {
    const std::string next = std::to_string(11 + i) + " 0 R";
    // Objects 10 to 48 are arrays that name the next object twice, and object 49 is the string
    // that ends the chain.
    objs[10 + i] = i + 1 < levels ? "[" + next + " " + next + "]" : "(leaf)";
  }
  auto start = std::chrono::steady_clock::now();
  DocRun r("<< /Properties 5 0 R >>", "/Span /MC0 BDC EMC", objs);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.body().size(), 2u);
  // Checks a prefix, because how much of the expansion is kept is not fixed here; rfind with
  // position 0 is a starts-with test.
  EXPECT_EQ(r.body()[0].rfind("begin_tag Span {V:[", 0), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(MarkedContentProps, DeepOperandDictionaryIsDropped) {
  std::string deep;
  // Goes one level past the limit; with kMaxOperandNesting levels the dictionary would not be over
  // it.
  for (size_t i = 0; i < kMaxOperandNesting + 1; ++i) deep += "<< /A ";
  deep += "1";
  for (size_t i = 0; i < kMaxOperandNesting + 1; ++i) deep += " >>";
  // The dictionary is discarded, so BDC sees the tag as its property operand.
  PageRun r("/Span " + deep + " BDC /P BMC");
  // BDC finds no tag left and makes no call, while the BMC after it still works, so the dropped
  // operand does not upset later operators.
  EXPECT_EQ(r.body(), (Lines{"begin_tag P"}));
  auto v = PDFPageInterpreterBase::pstoken_to_stackvalue(PSToken::make_keyword(Keyword(Keyword::Kind::Null)));
  EXPECT_FALSE(v.has_value());
}

}  // namespace
}  // namespace vostrel
