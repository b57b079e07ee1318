// The listening address, the loopback rule and the token comparison.
#include "listen.h"

#include <gtest/gtest.h>

#include "served.h"

namespace hub::web {
namespace {

// Feeds accepted and refused inputs to the listen.h functions: addresses to parseListenAddress,
// hosts to isLoopback, and tokens to tokenMatches and loadToken. A refused address has to give
// both no result and an error text. The loading test gives a file and an environment value
// together, and expects the file's token, stripped of surrounding whitespace, to win.
TEST(ListenAddress, Parses) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    int port;
  } cases[] = {
      {"8080", "127.0.0.1", 8080},
      {"0", "127.0.0.1", 0},
      {"0.0.0.0:80", "0.0.0.0", 80},
      {"[::1]:8080", "::1", 8080},
      {"localhost:1", "localhost", 1},
      {"65536", nullptr, 0},
      {"-1", nullptr, 0},
      {"80x", nullptr, 0},
      {"", nullptr, 0},
      {"host:", nullptr, 0},
      {":80", nullptr, 0},
      {"[]:80", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string err;
    auto a = parseListenAddress(c.text, &err);
    if (!c.host) {
      EXPECT_FALSE(a);
      EXPECT_FALSE(err.empty());
      continue;
    }
    ASSERT_TRUE(a) << err;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
  }
}

TEST(ListenAddress, OnlyLoopbackIsLocal) {
  for (const char* local : {"localhost", "127.0.0.1", "127.1.2.3", "::1"}) EXPECT_TRUE(isLoopback(local)) << local;
  for (const char* open : {"0.0.0.0", "::", "192.168.1.5", "128.0.0.1", "example.org", "localhost.evil"})
    EXPECT_FALSE(isLoopback(open)) << open;
}

TEST(Token, MatchesExactlyOnly) {
  EXPECT_TRUE(tokenMatches("0123456789abcdef", "0123456789abcdef"));
  for (const char* other : {"", "0123456789abcdeF", "0123456789abcde", "0123456789abcdef0", "x123456789abcdef"})
    EXPECT_FALSE(tokenMatches(other, "0123456789abcdef")) << other;
  // A given text that is the expected one followed by a NUL is not it.
  EXPECT_FALSE(tokenMatches(std::string_view("0123456789abcdef\0", 17), "0123456789abcdef"));
}

TEST(Token, FileBeforeEnvironment) {
  web_test::TempDir dir;
  std::string token, source, err;
  ASSERT_TRUE(loadToken(dir.write("t", "\tfrom-the-file-123 \r\n"), "from-the-environment", &token, &source, &err));
  EXPECT_EQ(token, "from-the-file-123");
  EXPECT_EQ(source, "the file " + dir.path("t"));
  // Cleared so that a value left by the previous call cannot satisfy the next checks.
  token.clear(), source.clear();
  ASSERT_TRUE(loadToken("", "  from-the-environment ", &token, &source, &err));
  EXPECT_EQ(token, "from-the-environment");
  EXPECT_EQ(source, "HUBSQL_TOKEN");
  token.clear(), source.clear();
  ASSERT_TRUE(loadToken("", nullptr, &token, &source, &err));
  EXPECT_EQ(token, "");
  EXPECT_FALSE(loadToken(dir.write("empty", "\n"), nullptr, &token, &source, &err));
}

}  // namespace
}  // namespace hub::web
