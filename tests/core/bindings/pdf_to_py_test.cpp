/*
 * Checks how PDF objects and parser tokens turn into Python values, mostly by comparing reprs or
 * evaluating expressions in a Python namespace. The fixture opens one small built document for the
 * whole suite, and ToPyOptions decides whether references are followed in it or become reference
 * objects. Names become str, new literals or shared literals depending on the converter and its
 * options. The last test hides the companion modules and has to put them back for whatever runs
 * later in the same interpreter.
 */
#include <gtest/gtest.h>

#include <string>

#include "bindings/python_env.h"
#include "convert/companion.h"
#include "convert/pdf_to_py.h"
#include "document/pdf_document.h"
#include "support/pdf_builder.h"

namespace py = pybind11;

namespace vostrel::test {
namespace {

using py_bind::convert::pdf_object_to_py;
using py_bind::convert::pdf_object_to_py_simple;
using py_bind::convert::ps_exception;
using py_bind::convert::pstoken_to_py;
using py_bind::convert::ToPyOptions;

PDFObject S(const char* v) { return PDFObject::make_string(std::string_view(v)); }
PDFObject R(uint32_t objid, uint32_t genno = 0) { return PDFObject::make_ref(objid, genno); }

std::string repr_of(const py::handle& h) { return py::repr(h); }

// Objects 5 to 8 exercise reference resolution; 20 onwards is a chain of
// `kChain` arrays, each holding a reference to the next.
constexpr int kChain = 400;

PDFDocument::Ptr open_test_document() {
  PdfBuilder b;
  b.set(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Refers to itself, so following references without a limit would never end.
  b.set(5, "[5 0 R]");
  b.set(6, "<< /A 7 0 R /B 7 0 R >>");
  b.set(7, "(seven)");
  b.set(8, PdfBuilder::stream("/Kind /Sample", "abc"));
  // Object 20 + i holds a reference to 21 + i. The last array is 419 and points to the string in
  // 420, so starting at 417 gives three nested lists around it.
  for (int i = 0; i < kChain; ++i) b.set(20 + i, "[" + std::to_string(21 + i) + " 0 R]");
  b.set(20 + kChain, "(end)");
  std::string pdf = b.build();
  auto doc = PDFDocument::new_with_cache(Bytes(pdf.begin(), pdf.end()), "", 16);
  EXPECT_TRUE(doc.ok());
  return std::move(doc).value();
}

class PdfToPy : public ::testing::Test {
 protected:
  // Opened once and shared, so tests must not depend on changes made to it by others.
  static void SetUpTestSuite() { doc_ = open_test_document(); }
  static void TearDownTestSuite() { doc_.reset(); }

  // Options that follow references in the shared document. They hold a bare pointer, so they must
  // not outlive `doc_`.
  ToPyOptions resolving() const {
    ToPyOptions o;
    o.doc = doc_.get();
    o.resolve_refs = true;
    return o;
  }

  static inline PDFDocument::Ptr doc_;
};

TEST_F(PdfToPy, ValuesWithoutReferences) {
  const struct {
    PDFObject obj;
    const char* expected;
  } cases[] = {
      {PDFObject::null(), "None"},
      {PDFObject::make_bool(true), "True"},
      {I(-7), "-7"},
      {PDFObject::make_real(1.5), "1.5"},
      {N("Type"), "'Type'"},
      {N("Caf\xC3\xA9"), "'Caf\xC3\xA9'"},
      {S("a\xFF"), "b'a\\xff'"},
      {PDFObject::make_array({I(1), N("x"), PDFObject::make_array({})}), "[1, 'x', []]"},
      {PDFObject::make_dict(PDFDict{{"K", S("v")}}), "{'K': b'v'}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(repr_of(pdf_object_to_py(c.obj, ToPyOptions{})), c.expected);
  }
}

TEST_F(PdfToPy, NamesAsCompanionLiteralsAreNewEachTime) {
  ToPyOptions o;
  o.name_as_psliteral = true;
  py::object a = pdf_object_to_py(N("Caf\xC3\xA9"), o);
  py::object b = pdf_object_to_py(N("Caf\xC3\xA9"), o);
  EXPECT_EQ(repr_of(a.get_type().attr("__module__")), "'quorvale.psparser'");
  EXPECT_EQ(repr_of(a.attr("name")), "b'Caf\\xc3\\xa9'");
  // Equal names still give separate objects here, so callers cannot compare such literals by
  // identity.
  EXPECT_FALSE(a.is(b));
}

TEST_F(PdfToPy, ReferencesBecomeCompanionRefsCarryingThePythonDocument) {
  py::object py_doc = py_eval("object()");
  ToPyOptions o;
  o.py_doc = py_doc;
  // No document is set to resolve in, so the reference is kept as an object. `py_doc` is only
  // attached to it.
  py::object ref = pdf_object_to_py(PDFObject::make_array({R(5, 3)}), o)[py::int_(0)];
  EXPECT_TRUE(py::object(ref.attr("doc")).is(py_doc));
  EXPECT_EQ(ref.attr("objid").cast<int>(), 5);
  EXPECT_EQ(ref.attr("genno").cast<int>(), 0);  // the generation is not passed
  EXPECT_TRUE(pdf_object_to_py(R(5), ToPyOptions{}).attr("doc").is_none());
}

// Within one conversion a reference that was already followed becomes None, which ends cycles but
// also blanks plain repeats. Passing object 5 itself has followed nothing yet, so its reference is
// expanded once, "[[None]]"; passing R(5) uses that up at the start, "[None]". Each call starts
// afresh, as R(7) resolves again in later cases.
TEST_F(PdfToPy, ResolvingFollowsEachReferenceOnce) {
  const struct {
    PDFObject obj;
    const char* expected;
  } cases[] = {
      {*doc_->getobj(5), "[[None]]"},  // the array is expanded once through its self-reference
      {R(5), "[None]"},
      {R(7), "b'seven'"},
      {R(1000), "None"},  // no such object
      {PDFObject::make_array({R(7), R(7)}), "[b'seven', None]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(repr_of(pdf_object_to_py(c.obj, resolving())), c.expected);
  }
  // Two keys holding one reference: one gets the object, the other None.
  py::dict ns = python_namespace();
  ns["d"] = pdf_object_to_py(R(6), resolving());
  // Sorting the reprs keeps the check independent of which key is converted first.
  EXPECT_TRUE(py_eval("sorted(map(repr, d.values())) == ['None', \"b'seven'\"]", ns).cast<bool>());
  // Without a document nothing resolves.
  EXPECT_TRUE(pdf_object_to_py(R(7), ToPyOptions{nullptr, false, true, {}}).is_none());
}

TEST_F(PdfToPy, LongReferenceChainEndsInNone) {
  py::object value = pdf_object_to_py(R(20), resolving());
  int lists = 0;
  // Peels one list per level until something else turns up, which counts how deep the conversion
  // went.
  while (py::isinstance<py::list>(value)) {
    value = value[py::int_(0)];
    ++lists;
  }
  EXPECT_TRUE(value.is_none());
  // The exact depth limit is left open. It only has to lie above 100 and below the 400 arrays of
  // the chain.
  EXPECT_GT(lists, 100);
  EXPECT_LT(lists, kChain);
  // A short chain reaches its end.
  EXPECT_EQ(repr_of(pdf_object_to_py(R(20 + kChain - 3), resolving())), "[[[b'end']]]");
}

TEST_F(PdfToPy, StreamsBecomePDFStreamObjects) {
  py::object py_doc = py_eval("42");
  ToPyOptions o = resolving();
  o.py_doc = py_doc;
  o.name_as_psliteral = true;
  py::object s = pdf_object_to_py(R(8), o);
  EXPECT_EQ(repr_of(s), "PDFStream(3 bytes)");
  EXPECT_EQ(repr_of(s.attr("rawdata")), "b'abc'");
  EXPECT_EQ(repr_of(s.attr("attrs")["Length"]), "3");
  EXPECT_EQ(repr_of(s.attr("attrs")["Kind"].attr("name")), "b'Sample'");
  // The stream carries py_doc, which here is no document.
  EXPECT_EQ(py_error_of([&] { s.attr("get_data")(); }).first, "TypeError");
  // Without a Python document attached, the stream can still hand out its data.
  EXPECT_EQ(repr_of(pdf_object_to_py(R(8), resolving()).attr("get_data")()), "b'abc'");
}

TEST_F(PdfToPy, SimpleConversionUsesSharedLiterals) {
  py::dict ns = python_namespace();
  // Unlike the full conversion, this one turns dict keys into literals, replaces a stream by None
  // and passes on the generation of a reference, here 1.
  ns["d"] = pdf_object_to_py_simple(PDFObject::make_dict(
      PDFDict{{"Type", N("Page")}, {"S", PDFObject::make_stream(PDFStream(PDFDict{}, Bytes{}))},
              {"P", R(3, 1)}}));
  // Tested with `is`: the converter must return the very objects that LIT gives, not equal copies.
  EXPECT_TRUE(py_eval("d[v.LIT('Type')] is v.LIT('Page')", ns).cast<bool>());
  EXPECT_TRUE(py_eval("'Type' not in d", ns).cast<bool>());
  EXPECT_TRUE(py_eval("d[v.LIT('S')] is None", ns).cast<bool>());
  EXPECT_TRUE(py_eval("(d[v.LIT('P')].doc, d[v.LIT('P')].objid, d[v.LIT('P')].genno) == (None, 3, 1)",
                      ns)
                  .cast<bool>());
}

TEST_F(PdfToPy, TokensUseSharedLiteralsAndKeywords) {
  py::dict ns = python_namespace();
  // Dict keys of tokens become plain str while the string value becomes bytes, so the entry reads
  // {'K': b'v'}.
  PSTokenDict dict;
  dict.emplace("K", PSToken::make_string(Bytes{'v'}));
  PSTokenArray items;
  items.push_back(PSToken::make_literal("Name"));
  items.push_back(PSToken::make_keyword(Keyword(Keyword::Kind::ArrayStart)));
  items.push_back(PSToken::make_keyword(Keyword::from_bytes(std::string_view("foo"))));
  items.push_back(PSToken::make_real(0.5));
  items.push_back(PSToken::make_bool(false));
  items.push_back(PSToken::make_dict(std::move(dict)));
  ns["t"] = pstoken_to_py(PSToken::make_array(std::move(items)));
  EXPECT_TRUE(py_eval("t[0] is v.LIT('Name') and t[1] is v.KEYWORD_ARRAY_BEGIN", ns).cast<bool>());
  EXPECT_TRUE(py_eval("t[2] is v.KWD(b'foo') and t[3:5] == [0.5, False]", ns).cast<bool>());
  EXPECT_TRUE(py_eval("t[5] == {'K': b'v'}", ns).cast<bool>());
}

TEST_F(PdfToPy, ParserExceptionsComeFromTheCompanion) {
  py::object e = ps_exception("PSEOF", "Unexpected EOF");
  EXPECT_EQ(repr_of(e), "PSEOF('Unexpected EOF')");
  // An unknown class name gives a ValueError with the same message instead of failing the lookup.
  EXPECT_EQ(repr_of(ps_exception("NoSuchClass", "m")), "ValueError('m')");
}

TEST_F(PdfToPy, MissingCompanionFailsOnlyWhereItIsNeeded) {
  py::dict ns = python_namespace();
  // A None entry in sys.modules makes Python's import raise ModuleNotFoundError. The loaded
  // modules are saved first, and the three submodules are blocked even if nothing has imported
  // them yet.
  py::exec(
      "names = [n for n in list(sys.modules) if n == 'quorvale' or n.startswith('quorvale.')]\n"
      "saved = {n: sys.modules[n] for n in names}\n"
      "for n in names + ['quorvale.psparser', 'quorvale.pdftypes', 'quorvale.psexceptions']:\n"
      "    sys.modules[n] = None\n",
      ns);
  ToPyOptions literal_names;
  literal_names.name_as_psliteral = true;
  // Results are only collected while the companion is hidden, and compared after it is back.
  auto name_error = py_error_of([&] { pdf_object_to_py(N("A"), literal_names); });
  auto ref_error = py_error_of([&] { pdf_object_to_py(R(1), ToPyOptions{}); });
  auto simple_ref_error = py_error_of([&] { pdf_object_to_py_simple(R(1)); });
  std::string fallback = repr_of(ps_exception("PSSyntaxError", "bad token"));
  // Plain str names need nothing from the companion, so this conversion still works.
  std::string plain = repr_of(pdf_object_to_py(N("A"), ToPyOptions{}));
  // The pops remove None entries for modules that were never loaded, which `saved` would not
  // overwrite. The update then restores the same module objects, so shared literals keep their
  // identity.
  py::exec(
      "for n in ['quorvale', 'quorvale.psparser', 'quorvale.pdftypes', 'quorvale.psexceptions']:\n"
      "    sys.modules.pop(n, None)\n"
      "sys.modules.update(saved)\n",
      ns);
  EXPECT_EQ(name_error.first, "ModuleNotFoundError");
  EXPECT_EQ(ref_error.first, "ModuleNotFoundError");
  EXPECT_EQ(simple_ref_error.first, "ModuleNotFoundError");
  EXPECT_EQ(fallback, "ValueError('bad token')");
  EXPECT_EQ(plain, "'A'");
}

}  // namespace
}  // namespace vostrel::test
