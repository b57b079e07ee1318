// The server's translations kept by statement text: hits, the order of
// eviction, and the texts never kept.
#include "hub/server/translation_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace hub::server {
namespace {

constexpr dialect::Target kSql = dialect::Target::SQLite, kPg = dialect::Target::PostgreSQL;

std::shared_ptr<const dialect::Translation> translation(const std::string& sql) {
  auto t = std::make_shared<dialect::Translation>();
  t->sql = sql;
  return t;
}

// find without the node, for the cases where it plays no part.
std::shared_ptr<const dialect::Translation> find(TranslationCache& cache, const std::string& text,
                                                 dialect::Target target = kSql) {
  std::string node;
  return cache.find(target, text, &node);
}

TEST(TranslationCache, KeepsTheMostRecentlyUsedTextsUpToItsCapacity) {
  TranslationCache cache(2);
  auto a = translation("A"), b = translation("B"), c = translation("C");
  cache.add(kSql, "text a", a);
  cache.add(kSql, "text b", b);
  EXPECT_EQ(find(cache, "text a"), a);  // now the most recent
  EXPECT_EQ(find(cache, "text"), nullptr);
  cache.add(kSql, "text c", c);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(find(cache, "text b"), nullptr) << "the one unused longest goes first";
  EXPECT_EQ(find(cache, "text a"), a);
  EXPECT_EQ(find(cache, "text c"), c);

  cache.add(kSql, "text a", translation("again"));  // a text is kept once, as first added
  EXPECT_EQ(find(cache, "text a"), a);
  cache.clear();
  EXPECT_EQ(find(cache, "text a"), nullptr);
}

TEST(TranslationCache, NeverKeepsATextLongerThanItsLimit) {
  TranslationCache cache;
  const std::string longest(TranslationCache::kMaxText, 'x'), tooLong(TranslationCache::kMaxText + 1, 'x');
  cache.add(kSql, longest, translation("kept"));
  cache.add(kSql, tooLong, translation("not kept"));
  EXPECT_NE(find(cache, longest), nullptr);
  EXPECT_EQ(find(cache, tooLong), nullptr);
}

// A statement that differs from a kept one only in its node gets the kept
// translation with its own node; the kept one stays as it was.
TEST(TranslationCache, GivesAStatementAtAnotherNodeTheTranslationOfTheFirst) {
  TranslationCache cache;
  const std::string first = "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"N1\")";
  auto kept = std::make_shared<dialect::Translation>();
  kept->sql = "translated";
  kept->hasAt = true;
  kept->atNode = "N1";
  kept->atNodeBegin = static_cast<int>(first.find('"'));
  kept->atNodeEnd = static_cast<int>(first.rfind('"')) + 1;
  cache.add(kSql, first, kept);

  std::string node;
  EXPECT_EQ(cache.find(kSql, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"NODE 2  \")", &node), kept)
      << "shared, not copied";
  EXPECT_EQ(node, "NODE 2");
  EXPECT_EQ(kept->atNode, "N1");
  EXPECT_EQ(cache.find(kSql, first, &node), kept);
  EXPECT_EQ(node, "N1");
  EXPECT_EQ(cache.find(kSql, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"N2\") ", &node), nullptr);
  EXPECT_EQ(cache.size(), 1u) << "a statement at another node is not kept itself";
  EXPECT_EQ(find(cache, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"NODE 2\")", kPg), nullptr)
      << "nor does it serve another dialect";
}

// One text routed to another store has a translation of its own there.
TEST(TranslationCache, KeepsATextOncePerTargetDialect) {
  TranslationCache cache;
  auto sqlite = translation("for SQLite"), pg = translation("for PostgreSQL");
  cache.add(kSql, "text", sqlite);
  EXPECT_EQ(find(cache, "text", kPg), nullptr);
  cache.add(kPg, "text", pg);
  EXPECT_EQ(find(cache, "text"), sqlite);
  EXPECT_EQ(find(cache, "text", kPg), pg);
  EXPECT_EQ(cache.size(), 2u);
}

// Statements that differ in their single-quoted literals alone share the
// kept translation's text with their own values bound, whatever their
// length; a literal the translation does not bind (a LIKE pattern) or a
// double-quoted one that differs keeps them apart.
TEST(TranslationCache, GivesAStatementWithOtherLiteralsTheTranslationOfItsShape) {
  TranslationCache cache;
  auto kept = [](const std::string& text, std::vector<std::string> bound) {
    auto t = std::make_shared<dialect::Translation>();
    t->sql = "translated " + text.substr(0, 10);
    size_t at = 0;
    for (std::string& b : bound) {
      at = text.find('\'', at);
      t->bound.push_back({true, b, 0, static_cast<int>(at)});
      at = text.find('\'', at + 1 + b.size()) + 1;
    }
    return t;
  };
  const std::string padding(TranslationCache::kMaxText, ' ');
  const std::string first = "SELECT X FROM T AT (\"N\") WHERE A = 'A' AND B = 'BC'" + padding;
  auto tr = kept(first, {"A", "BC"});
  tr->bound.insert(tr->bound.begin() + 1, {false, "", 7, -1});  // an integer between them stays
  cache.add(kSql, first, tr);
  EXPECT_EQ(cache.size(), 0u) << "too long to keep by text";
  EXPECT_EQ(cache.shapes(), 1u);

  std::string node;
  auto other = cache.find(kSql, "SELECT X FROM T AT (\"N\") WHERE A = 'XYZ' AND B = 'O''N'" + padding, &node);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->sql, tr->sql);
  ASSERT_EQ(other->bound.size(), 3u);
  EXPECT_EQ(other->bound[0].text, "XYZ");
  EXPECT_EQ(other->bound[1].number, 7);
  EXPECT_EQ(other->bound[2].text, "O'N");
  EXPECT_EQ(tr->bound[0].text, "A") << "the kept one stays as it was";
  EXPECT_EQ(find(cache, "SELECT X FROM T AT (\"N\") WHERE A = 'XYZ' AND B = 'D'" + padding, kPg), nullptr)
      << "a shape serves its own dialect only";
  EXPECT_EQ(cache.find(kSql, "SELECT X FROM T AT (\"M\") WHERE A = 'XYZ' AND B = 'D'" + padding, &node), nullptr)
      << "another double-quoted literal";
  EXPECT_EQ(cache.find(kSql, "SELECT X FROM T AT (\"N\") WHERE A = 'XYZ' OR B = 'D'" + padding, &node), nullptr);
  EXPECT_EQ(cache.find(kSql, "SELECT X FROM T AT (\"N\") WHERE A = \x01 AND B = 'D'" + padding, &node), nullptr)
      << "the shape's marker in a text is no literal";

  // A LIKE pattern is written into the translation, not bound.
  const std::string like = "SELECT X FROM T WHERE A = 'A' AND B LIKE 'P*'";
  cache.add(kSql, like, kept(like, {"A"}));
  EXPECT_EQ(cache.shapes(), 1u);
  EXPECT_EQ(cache.find(kSql, "SELECT X FROM T WHERE A = 'A' AND B LIKE 'Q*'", &node), nullptr);
}

}  // namespace
}  // namespace hub::server
