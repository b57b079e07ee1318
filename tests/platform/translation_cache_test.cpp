// The server's translations kept by statement text: hits, the order of
// eviction, and the texts never kept.
#include "hub/server/translation_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace hub::server {
namespace {

constexpr dialect::Target kSql = dialect::Target::SQLite, kPg = dialect::Target::PostgreSQL;

std::shared_ptr<const dialect::Translation> translation(const std::string& sql) {
  auto t = std::make_shared<dialect::Translation>();
  t->sql = sql;
  return t;
}

TEST(TranslationCache, KeepsTheMostRecentlyUsedTextsUpToItsCapacity) {
  TranslationCache cache(2);
  auto a = translation("A"), b = translation("B"), c = translation("C");
  cache.add(kSql, "text a", a);
  cache.add(kSql, "text b", b);
  EXPECT_EQ(cache.find(kSql, "text a"), a);  // now the most recent
  EXPECT_EQ(cache.find(kSql, "text"), nullptr);
  cache.add(kSql, "text c", c);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find(kSql, "text b"), nullptr) << "the one unused longest goes first";
  EXPECT_EQ(cache.find(kSql, "text a"), a);
  EXPECT_EQ(cache.find(kSql, "text c"), c);

  cache.add(kSql, "text a", translation("again"));  // a text is kept once, as first added
  EXPECT_EQ(cache.find(kSql, "text a"), a);
  cache.clear();
  EXPECT_EQ(cache.find(kSql, "text a"), nullptr);
}

TEST(TranslationCache, NeverKeepsATextLongerThanItsLimit) {
  TranslationCache cache;
  const std::string longest(TranslationCache::kMaxText, 'x'), tooLong(TranslationCache::kMaxText + 1, 'x');
  cache.add(kSql, longest, translation("kept"));
  cache.add(kSql, tooLong, translation("not kept"));
  EXPECT_NE(cache.find(kSql, longest), nullptr);
  EXPECT_EQ(cache.find(kSql, tooLong), nullptr);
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

  auto other = cache.find(kSql, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"NODE 2  \")");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->sql, "translated");
  EXPECT_EQ(other->atNode, "NODE 2");
  EXPECT_EQ(kept->atNode, "N1");
  EXPECT_EQ(cache.find(kSql, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"N2\") "), nullptr);
  EXPECT_EQ(cache.size(), 1u) << "a statement at another node is not kept itself";
  EXPECT_EQ(cache.find(kPg, "SELECT INODESTS.NODE FROM Q9SRV.INODESTS AT (\"NODE 2\")"), nullptr)
      << "nor does it serve another dialect";
}

// One text routed to another store has a translation of its own there.
TEST(TranslationCache, KeepsATextOncePerTargetDialect) {
  TranslationCache cache;
  auto sqlite = translation("for SQLite"), pg = translation("for PostgreSQL");
  cache.add(kSql, "text", sqlite);
  EXPECT_EQ(cache.find(kPg, "text"), nullptr);
  cache.add(kPg, "text", pg);
  EXPECT_EQ(cache.find(kSql, "text"), sqlite);
  EXPECT_EQ(cache.find(kPg, "text"), pg);
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace hub::server
