#include <gtest/gtest.h>

#include <optional>
#include <vector>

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
  std::get<Owned<LTChar>>(copy.lines[0].elements[0])->text = "w";
  EXPECT_EQ(box.get_text(), "q");
  EXPECT_EQ(copy.get_text(), "w");
}

}  // namespace
}  // namespace vostrel
