// Layout pages made in C++ with items that no PDF gives (nested pages,
// reversed boxes, vertical boxes without analysis), the way back to the core
// for the converters, and a page whose item cache is poisoned.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/python_env.h"
#include "layout/item_objects.h"
#include "layout/layout_values.h"
#include "layout/py_lt_item.h"

namespace vostrel::test {
namespace {

namespace py = pybind11;
using py_bind::PyLTPage;

// Sets mcid, tag and the non-stroking colour so that their conversion can be seen. The stroking
// side is left unset, which is why `scs` reads as None below.
LTChar make_char(const std::string& text, const Box4& box) {
  return LTChar::builder(box, text, "F1", 10)
      .mcid(7)
      .tag(LTName("Span"))
      .ncs(LTName("DeviceRGB"))
      .non_stroking_color({0.0, 0.0, 1.0})
      .build();
}

// Builds a line without layout analysis. Pieces that are exactly " " or "\n" become annotations
// and every other piece becomes a character with the box of the whole line.
template <class Line>
Line make_line(const std::vector<std::string>& pieces, const Box4& box) {
  Line line = Line::create(0.1);
  for (const auto& p : pieces) {
    if (p == " " || p == "\n") {
      line.elements.emplace_back(std::in_place_type<LTAnno>, LTAnno{p});
    } else {
      line.add_element(Owned<LTChar>(make_char(p, box)));
    }
  }
  // Assigned after the pieces, so the line ends up with exactly `box`, whatever adding characters
  // did to it.
  line.component = LTComponent::from_box(box);
  return line;
}

// One item of every kind, each with the box `b`.
LTPage every_kind(const Box4& b) {
  LTPage page = LTPage::create(3, b, 90);
  page.add(make_char("x", b));
  page.add(LTAnno::create(" "));
  // Paths normalise their boxes when made: set them as given.
  LTCurve curve = LTCurve::create(1, {{b[0], b[1]}, {b[2], b[3]}}, true, false, true, std::nullopt, std::nullopt);
  // Overwrites the normalised box, so that a reversed `b` reaches Python unchanged.
  curve.component = LTComponent::from_box(b);
  page.add(curve);
  LTLine line = LTLine::create(1, {b[0], b[1]}, {b[2], b[3]}, true, false, false, std::nullopt, std::nullopt);
  line.curve.component = LTComponent::from_box(b);
  page.add(line);
  LTRect rect = LTRect::create(1, b, false, true, false, std::nullopt, std::nullopt);
  rect.curve.component = LTComponent::from_box(b);
  page.add(rect);
  // The second source dimension is missing on purpose; it shows up in Python as (4, None).
  page.add(LTImage::create("Im1", b, {4, std::nullopt}, false, 8, {"DeviceGray"}));
  page.add(TextLineType(make_line<LTTextLineHorizontal>({"a", " ", "b"}, b)));
  page.add(TextLineType(make_line<LTTextLineVertical>({"c", "\n"}, b)));
  auto hbox = LTTextBoxHorizontal::create();
  // Put straight into `lines`, so the box holds a line that no analysis grouped. Its own box has
  // to be set by hand afterwards.
  hbox.lines.push_back(make_line<LTTextLineHorizontal>({"d", "\n"}, b));
  hbox.component = LTComponent::from_box(b);
  page.add(TextBoxType(std::move(hbox)));
  auto vbox = LTTextBoxVertical::create();
  vbox.lines.push_back(make_line<LTTextLineVertical>({"e", "\n"}, b));
  vbox.component = LTComponent::from_box(b);
  page.add(TextBoxType(std::move(vbox)));
  LTFigure fig;
  fig.container = LTLayoutContainer::create(b);
  fig.name = "Fm1";
  fig.add(make_char("f", b));
  page.add(Owned<LTFigure>(std::move(fig)));
  // Page id 9 tells the nested page from the outer one, which has id 3.
  LTPage nested = LTPage::create(9, b, 0);
  nested.add(make_char("g", b));
  page.add(Owned<LTPage>(std::move(nested)));
  return page;
}

// Hands the page over to Python and binds it as `page`, next to the names that python_namespace
// supplies. The page is taken by value, so a caller can keep its own for comparison.
py::dict namespace_with_page(LTPage page) {
  py::dict ns = python_namespace();
  ns["page"] = py_bind::layout::page_to_object(py_bind::layout::ltpage_to_py(std::move(page)));
  return ns;
}

std::string eval_str(const char* expr, py::dict ns) { return py::str(py_eval(expr, ns)); }

TEST(LayoutPageObjects, EveryCoreItemBecomesAnObjectOfItsClass) {
  py::dict ns = namespace_with_page(every_kind({0, 0, 10, 20}));
  EXPECT_EQ(eval_str("[type(i).__name__ for i in page]", ns),
            "['LTChar', 'LTAnno', 'LTCurve', 'LTLine', 'LTRect', 'LTImage', 'LTTextLineHorizontal', "
            "'LTTextLineVertical', 'LTTextBoxHorizontal', 'LTTextBoxVertical', 'LTFigure', 'LTPage']");
  // The cases below address items by index, in the order every_kind adds them: 0 is the character,
  // 5 the image, 8 and 9 the text boxes, 10 the figure and 11 the nested page.
  py::exec("items = list(page)", ns);
  struct Case {
    const char* expr;
    const char* expected;
  };
  // The [7:] slices skip the entries that boxed items begin with: x0, y0, x1, y1, width, height
  // and bbox. The pages have empty dicts, as their values are reached as attributes only.
  const Case cases[] = {
      {"list(vars(items[0]))",
       "['x0', 'y0', 'x1', 'y1', 'width', 'height', 'bbox', 'adv', 'size', 'fontname', 'matrix', 'upright', "
       "'mcid', 'tag', 'text', 'non_stroking_color', 'stroking_color']"},
      {"(items[0].text, items[0].mcid, items[0].tag, items[0].ncs.name, items[0].scs)",
       "('x', 7, 'Span', b'DeviceRGB', None)"},
      {"vars(items[1])", "{'text': ' '}"},
      {"list(vars(items[2]))[7:]",
       "['pts', 'linewidth', 'stroke', 'fill', 'evenodd', 'non_stroking_color', 'stroking_color']"},
      {"list(vars(items[3]))[7:]", "['pts', 'linewidth', 'stroke', 'fill', 'non_stroking_color', 'stroking_color']"},
      {"list(vars(items[4]))[7:]", "['linewidth', 'stroke', 'fill', 'non_stroking_color', 'stroking_color']"},
      {"{k: v for k, v in vars(items[5]).items() if k not in ('x0', 'y0', 'x1', 'y1', 'width', 'height')}",
       "{'bbox': (0.0, 0.0, 10.0, 20.0), 'name': 'Im1', 'srcsize': (4, None), 'imagemask': False, 'bits': 8, "
       "'colorspace': ['DeviceGray']}"},
      {"[(type(c).__name__, c.get_text()) for c in items[6]]",
       "[('LTChar', 'a'), ('LTAnno', ' '), ('LTChar', 'b')]"},
      {"(len(items[7]), items[7].get_text())", "(2, 'c\\n')"},
      {"[type(line).__name__ for line in items[8]] + [type(line).__name__ for line in items[9]]",
       "['LTTextLineHorizontal', 'LTTextLineVertical']"},
      {"(items[8].get_text(), items[9].get_text())", "('d\\n', 'e\\n')"},
      {"(items[10].name, [c.text for c in items[10]], list(vars(items[10]))[7:])",
       "('Fm1', ['f'], ['name', 'matrix'])"},
      {"(repr(items[11]), len(items[11]), [c.text for c in items[11]], vars(items[11]))",
       "('LTPage(pageid=9, bbox=(0.0, 0.0, 10.0, 20.0))', 1, ['g'], {})"},
      {"(page.pageid, page.rotate, len(page), vars(page))", "(3, 90.0, 12, {})"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_str(c.expr, ns), c.expected) << c.expr;
}

TEST(LayoutPageObjects, ReversedBoxesGiveNegativeSizes) {
  // Boxes are taken as they are: x1 below x0 and y1 below y0.
  py::dict ns = namespace_with_page(every_kind({10, 20, 4, 5}));
  // Collecting into sets reduces equal results to one element, so a single odd item would show up
  // as a second. Annotations are left out because they have no box, and pages are left out of
  // `entries` because their dicts are empty.
  py::exec(
      "boxed = [page] + [i for i in page if not isinstance(i, v.LTAnno)]\n"
      "sizes = {(o.width, o.height, o.x0, o.y1) for o in boxed}\n"
      "entries = {(vars(o)['width'], vars(o)['height']) for o in boxed[1:] if not isinstance(o, v.LTPage)}\n",
      ns);
  // From the box {10, 20, 4, 5}: the width is 4 - 10 = -6 and the height is 5 - 20 = -15, with x0
  // still 10 and y1 still 5.
  EXPECT_EQ(eval_str("sizes", ns), "{(-6.0, -15.0, 10.0, 5.0)}");
  EXPECT_EQ(eval_str("entries", ns), "{(-6.0, -15.0)}");
}

// Adds one group around the horizontal text box. The groups are not among the items that Python
// iterates over, so they show whether the core page itself comes back.
LTPage page_with_groups() {
  LTPage page = every_kind({0, 0, 10, 20});
  std::vector<TextGroupElement> members;
  // Index 8 depends on the order in every_kind; std::get throws if that place ever holds something
  // other than a text box.
  members.emplace_back(std::get<TextBoxType>(page.container.items[8]));
  page.container.groups.emplace();
  page.container.groups->push_back(LTTextGroup::create(std::move(members), false));
  return page;
}

TEST(LayoutPageObjects, ConvertersGetTheHeldPageWhateverPythonDid) {
  const LTPage original = page_with_groups();
  py::dict ns = namespace_with_page(original);
  // Adds attributes to the items and the page and empties each item's dict. None of this may reach
  // the core page.
  py::exec(
      "for item in page:\n"
      "    item.extra = 1\n"
      "    vars(item).clear()\n"
      "page.extra = 2\n",
      ns);
  // Refers to the value inside the Python object, so it is valid only while `ns` keeps that object
  // alive.
  PyLTPage& value = py::cast<PyLTPage&>(ns["page"]);
  const std::shared_ptr<const LTPage> held = value.core_page();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, original);
  ASSERT_TRUE(held->container.groups.has_value());
  EXPECT_EQ(held->container.groups->size(), 1u);
  // Every copy of the page value reads the one held page.
  const PyLTPage copy = value;
  // Compares addresses, not contents: the copy must not duplicate the page.
  EXPECT_EQ(copy.core_page().get(), held.get());
}

TEST(LayoutPageObjects, APoisonedCacheIsRebuiltOnEveryPass) {
  py::dict ns = namespace_with_page(every_kind({0, 0, 10, 20}));
  PyLTPage& value = py::cast<PyLTPage&>(ns["page"]);
  try {
    // The guard is still held when the exception leaves this block, and that is what breaks the
    // cache.
    auto guard = value.items.lock();
    throw std::runtime_error("left while holding the cache");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(value.items.is_broken());
  EXPECT_EQ(eval_str("len(page)", ns), "12");
  py::exec("a = [repr(i) for i in page]\nb = [repr(i) for i in page]\n", ns);
  // Only the first six characters of each repr are compared, so later differences between the two
  // passes do not count.
  EXPECT_EQ(eval_str("len(a) == 12 and [x[:6] for x in a] == [x[:6] for x in b]", ns), "True");
  // A copy of the page value takes no items from a broken cache.
  PyLTPage copy(value);
  EXPECT_FALSE(copy.items.is_broken());
  // The guard is a temporary that is released at the end of the statement, before the calls below
  // need the cache.
  EXPECT_FALSE(copy.items.lock()->has_value());
  EXPECT_EQ(copy.len(), 12u);
  EXPECT_EQ(copy.materialize_items().size(), 12u);
}

TEST(LayoutPageObjects, CopiesShareTheCorePageAndTakeTheCache) {
  PyLTPage page = py_bind::layout::ltpage_to_py(every_kind({0, 0, 10, 20}));
  // The count is made lazily too: it holds the marker until the first len().
  EXPECT_EQ(page.items_len.load(), PyLTPage::kNotCounted);
  EXPECT_EQ(page.len(), 12u);
  EXPECT_FALSE(page.items.lock()->has_value());  // counting builds no values
  py_bind::ItemList built = page.materialize_items();
  EXPECT_EQ(built.size(), 12u);
  // Later passes, and copies of the page, see the list built first.
  EXPECT_TRUE(page.materialize_items().shares(built));
  // Copied after the list was built, so the copy starts with that same list. A copy made earlier
  // would have had nothing to take.
  PyLTPage copy(page);
  EXPECT_EQ(copy.core_page(), page.core_page());
  ASSERT_TRUE(copy.items.lock()->has_value());
  EXPECT_TRUE((*copy.items.lock())->shares(built));
  // Constructed from an rvalue, yet the source must stay usable, since its core page is read again
  // on the next line.
  PyLTPage moved(std::move(page));
  EXPECT_NE(page.core_page(), nullptr);  // a moved-from page still holds its page
  EXPECT_EQ(moved.core_page(), copy.core_page());
}

TEST(LayoutValues, TagsFromLiteralsAndTexts) {
  py::dict ns = python_namespace();
  struct Case {
    const char* expr;
    const char* name;
  };
  // Literals, keywords and plain texts must all give a literal of the same name, and an empty text
  // gives an empty name rather than an error.
  const Case cases[] = {
      {"v.LIT('P')", "P"},         {"'P'", "P"},
      {"psparser.PSLiteral(b'Span')", "Span"},
      {"v.KWD(b'H1')", "H1"},      {"''", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(py_bind::layout::tag_from_py(py_eval(c.expr, ns)), PSLiteral(std::string_view(c.name))) << c.expr;
  }
  // A value that is neither a literal, a keyword nor a text is refused with a Python TypeError.
  auto [type, message] = py_error_of([&] { py_bind::layout::tag_from_py(py_eval("1", ns)); });
  EXPECT_EQ(type, "TypeError");
  EXPECT_EQ(message, "'int' object cannot be converted to 'PyString'");
}

}  // namespace
}  // namespace vostrel::test
