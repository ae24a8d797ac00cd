/*
 * Evaluates Python expressions in the embedded interpreter and checks what the converters make of
 * them: PDF objects, optional names or a string map. Many of the tests are tables of an expression
 * and its expected result, run in a loop where SCOPED_TRACE names the failing row. py_eval builds
 * a fresh namespace per call, so rows cannot affect each other through names; tests that need
 * several statements hold one namespace and read their objects out of it. py_error_of turns a
 * raised error into its type name and message, which the refusal checks compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "bindings/python_env.h"
#include "convert/py_to_pdf.h"
#include "document/py_pdf_stream.h"
#include "lib/use_counter.h"

namespace py = pybind11;

namespace vostrel::test {
namespace {

using py_bind::PyPDFStream;
using py_bind::convert::psliteral_name;
using py_bind::convert::py_any_to_string_map;
using py_bind::convert::py_to_pdf_object;
using py_bind::convert::py_to_pdf_object_resolving_refs;


struct ConvertCase {
  const char* expr;
  PDFObject expected;
};

// The order of the checks shows in values that fit more than one kind. True is also a Python int,
// so a bool must be recognised before an integer or it would become 1. A str becomes a name while
// bytes become a string, and a bytearray is read as a sequence of numbers, so b'ab' gives 97 and
// 98.
TEST(PyToPdfObject, FirstMatchingStepDecides) {
  const ConvertCase cases[] = {
      {"None", PDFObject::null()},
      {"True", PDFObject::make_bool(true)},
      {"False", PDFObject::make_bool(false)},
      {"7", I(7)},
      {"-2**63", I(std::numeric_limits<int64_t>::min())},
      {"2**63", PDFObject::make_real(9223372036854775808.0)},
      {"2**64", PDFObject::make_real(18446744073709551616.0)},
      {"3.0", PDFObject::make_real(3.0)},
      {"type('I', (), {'__index__': lambda s: 5})()", I(5)},
      {"type('F', (), {'__float__': lambda s: 2.5})()", PDFObject::make_real(2.5)},
      {"b'ab'", PDFObject::make_string(std::string_view("ab"))},
      {"v.LIT(b'Type')", N("Type")},
      {"v.KWD('BT')", N("BT")},
      {"v.PSLiteral(b'\\xff')", N("\xEF\xBF\xBD")},
      {"psparser.PSLiteral(b'Font')", N("Font")},
      {"type('Named', (), {'name': 'x'})()", N("x")},
      {"'Type'", N("Type")},
      {"'\\u00e9'", N("\xC3\xA9")},
      {"{'a': 1, 'b': None}", PDFObject::make_dict(PDFDict{{"a", I(1)}, {"b", PDFObject::null()}})},
      {"[1, 'x', [True]]", PDFObject::make_array({I(1), N("x"),
                                                  PDFObject::make_array({PDFObject::make_bool(true)})})},
      {"(1.5,)", PDFObject::make_array({PDFObject::make_real(1.5)})},
      {"bytearray(b'ab')", PDFObject::make_array({I(97), I(98)})},
      {"memoryview(b'a')", PDFObject::make_array({I(97)})},
      {"range(2)", PDFObject::make_array({I(0), I(1)})},
      {"v.PDFStream({'Length': 3}, b'abc')",
       PDFObject::make_stream(PDFStream(PDFDict{{"Length", I(3)}}, Bytes{'a', 'b', 'c'}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // 2**63 is one past the largest int64_t, so it is expected as a real, while -2**63 still fits
    // and stays an integer.
    EXPECT_EQ(py_to_pdf_object(py_eval(c.expr)), c.expected);
  }
}

TEST(PyToPdfObject, RefusedValuesRaise) {
  const struct {
    const char* expr;
    const char* type;
    // Empty means that the message is not compared, only the type.
    const char* message;
  } cases[] = {
      {"object()", "TypeError", "unsupported PDF object type"},
      {"{1, 2}", "TypeError", "unsupported PDF object type"},
      {"10**400", "TypeError", "unsupported PDF object type"},
      {"'\\udc80'", "TypeError", "unsupported PDF object type"},
      {"type('Named', (), {'name': 3})()", "TypeError", "unsupported PDF object type"},
      {"{'a': [1, object()]}", "TypeError", "unsupported PDF object type"},
      {"{1: 2}", "TypeError", "'int' object cannot be converted to 'PyString'"},
      {"(lambda l: (l.append(l), l)[1])([])", "RecursionError", ""},
      {"(lambda d: (d.__setitem__('d', d), d)[1])({})", "RecursionError", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // Evaluated outside the lambda, so that an error in the expression itself cannot pass for a
    // refusal by the converter.
    py::object value = py_eval(c.expr);
    auto [type, message] = py_error_of([&] { py_to_pdf_object(value); });
    EXPECT_EQ(type, c.type);
    if (*c.message) {
      EXPECT_EQ(message, c.message);
    }
  }
}

// The Python limit is raised to ten times the depth of the list, so the converter needs a bound of
// its own to stop before the native stack runs out.
TEST(PyToPdfObject, NestingPastTheNativeLimitRaisesEvenWithAHighRecursionLimit) {
  py::dict ns = python_namespace();
  py::exec(
      "deep = []\n"
      "for _ in range(100000):\n"
      "    deep = [deep]\n"
      "old_limit = sys.getrecursionlimit()\n"
      "sys.setrecursionlimit(1000000)\n",
      ns);
  auto [type, message] = py_error_of([&] { py_to_pdf_object(ns["deep"]); });
  // The limit holds for the whole interpreter, so it is put back before anything is checked.
  // py_error_of has already caught the Python error, so this line is reached when the conversion
  // raises.
  py::exec("sys.setrecursionlimit(old_limit)\n", ns);
  EXPECT_EQ(type, "RecursionError");
}

TEST(PyToPdfObject, StreamCopiesTheCoreStreamNotThePythonDict) {
  py::dict ns = python_namespace();
  py::exec("s = v.PDFStream({'A': 1}, b'xy')\ns.attrs['B'] = 2\n", ns);
  PDFObject obj = py_to_pdf_object(ns["s"]);
  ASSERT_TRUE(obj.is_stream());
  // 'B' was added through the Python attrs after construction and must not show up here.
  EXPECT_EQ(obj.stream_if()->attrs, (PDFDict{{"A", I(1)}}));
  EXPECT_EQ(obj.stream_if()->rawdata.view(), "xy");
}

TEST(PyToPdfObject, StreamInExclusiveUseIsNotRead) {
  py::object s = py_eval("v.PDFStream({}, b'')");
  {
    // The stream counts as busy until the end of this block. The converter must refuse it with the
    // ordinary type error; once the guard is gone, the same object converts.
    py_bind::ExclusiveUse busy(s.cast<PyPDFStream&>().use);
    auto [type, message] = py_error_of([&] { py_to_pdf_object(s); });
    EXPECT_EQ(message, "unsupported PDF object type");
  }
  EXPECT_TRUE(py_to_pdf_object(s).is_stream());
}

// In the first row getobj receives the object number 5 and returns [5]. A reference without a
// document resolves to None, hence null.
TEST(PyToPdfObject, ResolvingRefsCallsResolveAtTheTopOnly) {
  const ConvertCase cases[] = {
      {"pdftypes.PDFObjRef(type('D', (), {'getobj': lambda s, i: [i]})(), 5)",
       PDFObject::make_array({I(5)})},
      {"pdftypes.PDFObjRef(None, 5)", PDFObject::null()},
      // A failing resolve() leaves the object as it is.
      {"type('R', (), {'resolve': lambda s: 1 / 0, 'name': 'n'})()", N("n")},
      {"'plain'", N("plain")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(py_to_pdf_object_resolving_refs(py_eval(c.expr)), c.expected);
  }
  // A reference inside a list is not resolved, so it reaches the plain conversion, which refuses
  // it.
  auto nested = py_error_of(
      [] { py_to_pdf_object_resolving_refs(py_eval("[pdftypes.PDFObjRef(None, 1)]")); });
  EXPECT_EQ(nested.second, "unsupported PDF object type");
  // Unlike a resolve() that fails when called, an error raised while looking the attribute up is
  // passed on.
  auto lookup = py_error_of([] {
    py_to_pdf_object_resolving_refs(
        py_eval("type('R', (), {'resolve': property(lambda s: 1 / 0)})()"));
  });
  EXPECT_EQ(lookup.first, "ZeroDivisionError");
}

// A plain str gives no name here, although py_to_pdf_object turns it into one.
TEST(PsliteralName, LiteralLikeObjectsOnly) {
  const struct {
    const char* expr;
    std::optional<std::string> expected;
  } cases[] = {
      {"v.LIT(b'A\\xffB')", "A\xEF\xBF\xBD" "B"},
      {"v.KWD('BT')", "BT"},
      {"psparser.PSLiteral(b'\\xc3\\xa9')", "\xC3\xA9"},
      {"type('N', (), {'name': 'str name'})()", "str name"},
      {"type('N', (), {'name': 3})()", std::nullopt},
      {"type('N', (), {'name': '\\udc80'})()", std::nullopt},
      {"type('N', (), {'name': property(lambda s: 1 / 0)})()", std::nullopt},
      {"'Type'", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(psliteral_name(py_eval(c.expr)), c.expected);
    // Errors met on the way are dropped; one left pending would surface in some later, unrelated
    // Python call.
    EXPECT_FALSE(PyErr_Occurred());
  }
}

TEST(PyAnyToStringMap, OnlyDictsOfStrings) {
  auto map = py_any_to_string_map(py_eval("{'curve': 'black', 'page': 'gray'}"));
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"curve", "black"}, {"page", "gray"}}));
  // A list of pairs is refused even though Python's dict() would take it, and both keys and values
  // must be strings.
  for (const char* expr : {"[('a', 'b')]", "{'a': 1}", "{1: 'a'}"}) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(py_error_of([&] { py_any_to_string_map(py_eval(expr)); }).first, "TypeError");
  }
}

}  // namespace
}  // namespace vostrel::test
