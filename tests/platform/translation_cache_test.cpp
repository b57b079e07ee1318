// The server's translations kept by statement text: hits, the order of
// eviction, and the texts never kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hub/server/translation_cache.h"

namespace hub::server {
namespace {

std::shared_ptr<const dialect::Translation> translation(const std::string& sqlite) {
  auto t = std::make_shared<dialect::Translation>();
  t->sqlite = sqlite;
  return t;
}

TEST(TranslationCache, KeepsTheMostRecentlyUsedTextsUpToItsCapacity) {
  TranslationCache cache(2);
  auto a = translation("A"), b = translation("B"), c = translation("C");
  cache.add("text a", a);
  cache.add("text b", b);
  EXPECT_EQ(cache.find("text a"), a);  // now the most recent
  EXPECT_EQ(cache.find("text"), nullptr);
  cache.add("text c", c);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find("text b"), nullptr) << "the one unused longest goes first";
  EXPECT_EQ(cache.find("text a"), a);
  EXPECT_EQ(cache.find("text c"), c);

  cache.add("text a", translation("again"));  // a text is kept once, as first added
  EXPECT_EQ(cache.find("text a"), a);
  cache.clear();
  EXPECT_EQ(cache.find("text a"), nullptr);
}

TEST(TranslationCache, NeverKeepsATextLongerThanItsLimit) {
  TranslationCache cache;
  const std::string longest(TranslationCache::kMaxText, 'x'), tooLong(TranslationCache::kMaxText + 1, 'x');
  cache.add(longest, translation("kept"));
  cache.add(tooLong, translation("not kept"));
  EXPECT_NE(cache.find(longest), nullptr);
  EXPECT_EQ(cache.find(tooLong), nullptr);
}

}  // namespace
}  // namespace hub::server
