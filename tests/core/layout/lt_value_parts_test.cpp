#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "layout/params/la_params.h"
#include "layout/types/lt_item.h"

namespace vostrel {
namespace {

LTChar glyph(const char* text) { return LTChar::builder({0, 0, 1, 1}, text, "F1", 1).build(); }

TEST(LTColorTest, AbsentEmptyInlineAndSpilledComponents) {
  struct Case {
    std::optional<std::vector<double>> in;
  };
  const Case cases[] = {{std::nullopt},
                        {std::vector<double>{}},
                        {std::vector<double>{0.5}},
                        {std::vector<double>{0, 0.25, 0.5, 1}},
                        {std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in ? c.in->size() : 99);
    const LTColor color(c.in);
    EXPECT_EQ(color.has_value(), c.in.has_value());
    EXPECT_EQ(color.to_optional(), c.in);
    EXPECT_TRUE(color == c.in);
    // Copies and moves keep the components; the moved-from colour is absent.
    LTColor copy = color;
    EXPECT_EQ(copy, color);
    LTColor moved = std::move(copy);
    EXPECT_EQ(moved, color);
    EXPECT_FALSE(copy.has_value());
    LTColor assigned;
    assigned = moved;
    EXPECT_EQ(assigned.to_optional(), c.in);
    assigned = LTColor(std::vector<double>{9});
    EXPECT_EQ(assigned, (std::vector<double>{9}));
  }
  EXPECT_FALSE(LTColor() == std::vector<double>{});  // absent is not an empty list
  EXPECT_NE(LTColor(std::vector<double>{}), LTColor());
  EXPECT_THROW((void)LTColor().value(), std::bad_optional_access);
}

TEST(LTNameTest, BehavesAsAnOptionalText) {
  const LTName absent;
  const LTName from_nullopt = std::nullopt;
  const LTName name = "DeviceRGB";
  const LTName other(std::string_view("DeviceRGB"));
  EXPECT_FALSE(absent.has_value());
  EXPECT_EQ(absent, from_nullopt);
  EXPECT_TRUE(absent == std::nullopt);
  EXPECT_FALSE(absent == "");  // absent is not the empty text
  EXPECT_EQ(name, "DeviceRGB");
  EXPECT_EQ(name, std::string("DeviceRGB"));
  EXPECT_EQ(name, other);  // equal texts, separate handles
  EXPECT_NE(name, absent);
  EXPECT_EQ(*name, "DeviceRGB");
  EXPECT_EQ(name->size(), 9u);
  EXPECT_EQ(name.to_optional(), std::optional<std::string>("DeviceRGB"));
  EXPECT_EQ(LTName(std::optional<std::string>()), absent);
  EXPECT_EQ(absent.value_or("none"), "none");
  EXPECT_THROW((void)absent.value(), std::bad_optional_access);
  LTName moved = name;
  LTName taken = std::move(moved);
  EXPECT_EQ(taken, "DeviceRGB");
  EXPECT_EQ(name, "DeviceRGB");
}

TEST(SharedValueTest, BehavesAsAnOptionalThatCopiesShare) {
  using Dash = std::pair<std::vector<double>, double>;
  const SharedValue<Dash> absent;
  const SharedValue<Dash> dash(Dash{{3, 1}, 0.5});
  EXPECT_FALSE(absent.has_value());
  EXPECT_TRUE(absent == std::nullopt);
  EXPECT_EQ(SharedValue<Dash>(std::optional<Dash>()), absent);
  EXPECT_EQ(dash->first, (std::vector<double>{3, 1}));
  EXPECT_EQ((*dash).second, 0.5);
  EXPECT_EQ(dash, SharedValue<Dash>(Dash{{3, 1}, 0.5}));  // equal values, separate blocks
  EXPECT_TRUE(dash == std::optional<Dash>(Dash{{3, 1}, 0.5}));
  EXPECT_FALSE(dash == std::optional<Dash>(Dash{{3, 1}, 0}));
  EXPECT_NE(dash, absent);
  const SharedValue<Dash> copy = dash;
  EXPECT_EQ(&*copy, &*dash);  // one block
  EXPECT_EQ(copy.to_optional(), std::optional<Dash>(Dash{{3, 1}, 0.5}));
  EXPECT_EQ(absent.to_optional(), std::nullopt);
  EXPECT_THROW((void)absent.value(), std::bad_optional_access);
}

TEST(LTCharTextTest, InlineAndHeapTextsCopyMoveAndAssign) {
  // Up to 15 bytes sit inline; 16 and more go to the heap.
  const std::string texts[] = {"", "a", "\xC3\xA9", std::string(15, 'x'), std::string(16, 'y'),
                               "\xEF\xAC\x83 ligature text well past the inline part"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t.size());
    LTCharText text(t);
    EXPECT_EQ(text, t);
    EXPECT_EQ(text.size(), t.size());
    LTCharText copy = text;
    EXPECT_EQ(copy, t);
    LTCharText moved = std::move(copy);
    EXPECT_EQ(moved, t);
    EXPECT_TRUE(copy.empty());
    for (const std::string& other : texts) {
      LTCharText assigned(other);
      assigned = moved;
      EXPECT_EQ(assigned, t);
      assigned = LTCharText(other);
      EXPECT_EQ(assigned, other);
    }
    // Assigning a text its own bytes, or a part of them, keeps them.
    LTCharText self(t);
    self.assign(self.view());
    EXPECT_EQ(self, t);
    self.assign(self.view().substr(self.size() / 2));
    EXPECT_EQ(self, t.substr(t.size() / 2));
    self = static_cast<const LTCharText&>(self);
    EXPECT_EQ(self, t.substr(t.size() / 2));
  }
}

TEST(LTLineElementsTest, CopiesShareOneListUntilOneIsChanged) {
  LTLineElements a;
  EXPECT_TRUE(a.empty());
  a.push_back(Owned<LTChar>(glyph("a")));
  a.emplace_back(LTAnno::create(" "));
  LTLineElements b = a;
  EXPECT_EQ(a.list().data(), b.list().data());
  EXPECT_EQ(a, b);
  b.push_back(LTAnno::create("\n"));
  EXPECT_NE(a.list().data(), b.list().data());
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 3u);
  EXPECT_NE(a, b);
  // A list of its own is changed in place.
  const auto* own = b.list().data();
  b.edit().pop_back();
  EXPECT_EQ(b.list().data(), own);
  EXPECT_EQ(a, b);
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(a.size(), 2u);
}

// Lines made as pieces of one list read it in place and keep it alive; a
// change gives the line a list of its own and leaves its neighbours alone.
TEST(LTLineElementsTest, PiecesOfOneListAreCopiedOnlyWhenChanged) {
  auto block = std::make_shared<std::vector<TextLineElement>>();
  block->push_back(Owned<LTChar>(glyph("a")));
  block->push_back(LTAnno::create(" "));
  block->push_back(Owned<LTChar>(glyph("b")));
  LTLineElements first(block, block->data(), 2);
  LTLineElements second(block, block->data() + 2, 1);
  const std::weak_ptr<std::vector<TextLineElement>> kept = block;
  block.reset();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(element_text(first[1]), " ");
  EXPECT_EQ(element_text(second.front()), "b");
  EXPECT_EQ(first, LTLineElements({Owned<LTChar>(glyph("a")), LTAnno::create(" ")}));

  LTLineElements copy = first;
  EXPECT_EQ(copy.list().data(), first.list().data());
  copy.push_back(LTAnno::create("\n"));
  EXPECT_NE(copy.list().data(), first.list().data());
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(element_text(second.front()), "b");
  EXPECT_FALSE(kept.expired());
  first.clear();
  second.clear();
  EXPECT_TRUE(kept.expired());  // the changed copy holds a list of its own
  EXPECT_EQ(element_text(copy[0]), "a");
  EXPECT_TRUE(LTLineElements(nullptr, nullptr, 0).empty());
  // A moved-from line of either kind reads as empty.
  const LTLineElements taken = std::move(copy);
  LTLineElements piece(taken.list().size() ? std::make_shared<int>(0) : nullptr, &taken[0], 1);
  const LTLineElements taken_piece = std::move(piece);
  EXPECT_EQ(taken.size(), 3u);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(piece.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(taken_piece.size(), 1u);
}

TEST(OwnedCharTest, CopiesShareUntilOneIsChanged) {
  Owned<LTChar> a(glyph("a"));
  const Owned<LTChar> b = a;
  EXPECT_EQ(std::as_const(a).get(), b.get());  // shared while only read
  a->text = "z";                                // a writer gets its own character
  EXPECT_EQ(a->text, "z");
  EXPECT_EQ(b->text, "a");
  EXPECT_NE(std::as_const(a).get(), b.get());
  EXPECT_FALSE(a == b);

  Owned<LTChar> c = b;
  std::unique_ptr<LTChar> taken = c.release();  // shared: released as a copy
  EXPECT_FALSE(c);
  EXPECT_EQ(taken->text, "a");
  EXPECT_EQ(b->text, "a");
}

TEST(OwnedCharTest, CopiedBoxesAreIndependentValues) {
  auto line = LTTextLineHorizontal::create(0.1);
  line.add_element(Owned<LTChar>(glyph("q")));
  auto box = LTTextBoxHorizontal::create();
  box.add(std::move(line));
  LTTextBoxHorizontal copy = box;
  EXPECT_EQ(copy, box);
  std::get<Owned<LTChar>>(copy.lines[0].elements.edit()[0])->text = "w";
  EXPECT_EQ(box.get_text(), "q");
  EXPECT_EQ(copy.get_text(), "w");
}

// Analysis puts the page's characters in one shared block; each box is held
// both in the items and in the groups. Changing a character through either
// must leave the other, and a copy of the page, as they were.
TEST(OwnedCharTest, AnalysedCharactersChangeIndependently) {
  auto page = LTPage::create(1, {0, 0, 200, 200}, 0);
  page.add(LTChar::builder({10, 10, 20, 20}, "a", "F1", 10).build());
  page.add(LTChar::builder({20, 10, 30, 20}, "b", "F1", 10).build());
  page.add(LTChar::builder({10, 100, 20, 110}, "c", "F1", 10).build());
  LAParams lp;
  lp.boxes_flow = 0.5;
  page.analyze(lp);
  ASSERT_TRUE(page.container.groups.has_value());
  const LTPage before = page;

  auto& box = std::get<LTTextBoxHorizontal>(std::get<TextBoxType>(page.container.items[0]));
  auto& first = std::get<Owned<LTChar>>(box.lines[0].elements.edit()[0]);
  const std::string old_text = std::as_const(first)->text.str();
  first->text = "X";
  EXPECT_EQ(std::as_const(first)->text, "X");
  EXPECT_EQ(box.get_text().front(), 'X');

  // The same box in the group tree and in the earlier copy is unchanged.
  const auto& before_box =
      std::get<LTTextBoxHorizontal>(std::get<TextBoxType>(before.container.items[0]));
  EXPECT_EQ(before_box.get_text().substr(0, old_text.size()), old_text);
  std::string grouped;
  for (const auto& tree : *page.container.groups) {
    for (const auto& b : tree.collect_textboxes()) grouped += get_text(b);
  }
  EXPECT_NE(grouped.find(old_text), std::string::npos);
  EXPECT_EQ(grouped.find('X'), std::string::npos);
}

}  // namespace
}  // namespace vostrel
