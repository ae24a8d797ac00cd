/*
 * Checks the mapping between keyword spellings and Keyword values in both directions, and the
 * names used for debugging. Words outside the table become Unknown and keep their own bytes, which
 * then take part in equality. The table is also walked by index, so the cases listed by hand
 * concentrate on spellings that differ only in case or by one character.
 */
#include "parser/keyword.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace vostrel {
namespace {

using K = Keyword::Kind;

TEST(Keyword, FromBytesMatchesWholeWordsCaseSensitively) {
  struct Case {
    const char* word;
    K kind;
  };
  const Case cases[] = {
      {"BT", K::BT},          {"bt", K::Unknown},         {"f*", K::FStar},
      {"F*", K::Unknown},     {"endobj ", K::Unknown},    {"FontDirectory", K::FontDirectory},
      {"fontdirectory", K::Unknown}, {"<<", K::DictStart}, {"true", K::True},
      {"w", K::Ww},           {"W", K::WClip},            {"d", K::D},
      {"'", K::Quote},        {"\"", K::DoubleQuote},     {"string", K::PsString},
      {"begincodespacerange", K::BeginCodeSpaceRange},    {"begincodespacerangex", K::Unknown},
      {"R", K::R},            {"RG", K::RG},              {"rg", K::Rg},
      {"scn", K::Scn},        {"SCN", K::SCN},            {"T*", K::TStar},
  };
  for (const auto& c : cases) {
    Keyword k = Keyword::from_bytes(std::string_view(c.word));
    EXPECT_EQ(k.kind(), c.kind) << c.word;
    if (c.kind == K::Unknown) {
      EXPECT_EQ(k.as_bytes(), c.word);
    }
  }
}

TEST(Keyword, EmptyWordIsUnknownWithoutBytes) {
  Keyword k = Keyword::from_bytes(std::string_view());
  EXPECT_TRUE(k.is_unknown());
  EXPECT_TRUE(k.as_bytes().empty());
}

TEST(Keyword, EveryUnitVariantRoundTripsThroughItsSpelling) {
  std::set<std::string_view> spellings;
  // Relies on the kinds with a fixed spelling being numbered from 0 without gaps up to kUnitCount
  // - 1.
  for (size_t i = 0; i < Keyword::kUnitCount; ++i) {
    Keyword k(static_cast<K>(i));
    EXPECT_FALSE(k.as_bytes().empty()) << i;
    // The set keeps views, so the spelling must live in storage that outlasts k, which is gone
    // after each pass.
    EXPECT_TRUE(spellings.insert(k.as_bytes()).second) << "duplicate spelling " << k.as_bytes();
    EXPECT_EQ(Keyword::from_bytes(k.as_bytes()), k) << k.name();
    // Prefixes and extensions of a keyword are other words.
    std::string longer = std::string(k.as_bytes()) + "x";
    EXPECT_EQ(Keyword::lookup(longer), K::Unknown) << longer;
  }
  // Adding or removing a keyword changes this count, so the number has to be updated with the
  // table.
  EXPECT_EQ(spellings.size(), 160u);
}

TEST(Keyword, SpellingsAndDebugNames) {
  EXPECT_EQ(Keyword(K::Ww).as_bytes(), "w");
  EXPECT_EQ(Keyword(K::WClip).as_bytes(), "W");
  EXPECT_EQ(Keyword(K::PsString).as_bytes(), "string");
  EXPECT_STREQ(Keyword(K::EndObj).name(), "EndObj");
  EXPECT_STREQ(Keyword(K::Qq).name(), "Qq");
  EXPECT_STREQ(Keyword::from_bytes(std::string_view("xyz")).name(), "Unknown");
  std::ostringstream os;
  os << Keyword(K::BDC);
  EXPECT_EQ(os.str(), "BDC");
}

TEST(Keyword, EqualityComparesUnknownBytes) {
  EXPECT_EQ(Keyword::unknown("abc"), Keyword::from_bytes(std::string_view("abc")));
  EXPECT_NE(Keyword::unknown("abc"), Keyword::unknown("abd"));
  // unknown() does not look the word up, so an Unknown spelled Q stays different from the operator
  // Q.
  EXPECT_NE(Keyword::unknown("Q"), Keyword(K::Q));
  EXPECT_TRUE(Keyword(K::Tj) == K::Tj);
}

}  // namespace
}  // namespace vostrel
