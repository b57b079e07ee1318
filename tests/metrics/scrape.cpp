// scrape.cpp - reading an exposition, and fetching one.
#include "scrape.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>
#include <sstream>

namespace metrics_test {

// One pass in file order, so a HELP or TYPE line that comes after its samples does not count. The
// checks are EXPECTs: a bad line is reported and reading goes on.
std::map<std::string, double> samples(const std::string& text) {
  std::map<std::string, double> out;
  std::set<std::string> helped, typed;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# HELP ", 0) == 0) {
      helped.insert(line.substr(7, line.find(' ', 7) - 7));
    } else if (line.rfind("# TYPE ", 0) == 0) {
      typed.insert(line.substr(7, line.find(' ', 7) - 7));
    } else if (!line.empty()) {
      // The value follows the last space, since label values may hold spaces themselves:
      // x{minor="A B"} 3 splits into x{minor="A B"} and 3.
      const size_t space = line.rfind(' ');
      const std::string series = line.substr(0, space), name = series.substr(0, series.find('{'));
      EXPECT_TRUE(helped.count(name) && typed.count(name)) << "no HELP or TYPE before " << line;
      EXPECT_TRUE(out.emplace(series, std::stod(line.substr(space + 1))).second) << "twice: " << line;
    }
  }
  return out;
}

std::map<std::string, double> family(const std::map<std::string, double>& all, const std::string& name) {
  std::map<std::string, double> out;
  // The brace in the prefix keeps out families whose longer names merely begin with this one.
  for (const auto& [series, value] : all)
    if (series == name || series.rfind(name + "{", 0) == 0) out.emplace(series, value);
  return out;
}

Got get(int port, const std::string& path, const std::string& token, const std::string& host) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  if (!host.empty()) headers.emplace("Host", host);
  auto res = client.Get(path.c_str(), headers);
  // No response at all gives status 0, which no HTTP answer has.
  if (!res) return {};
  return {res->status, res->get_header_value("Content-Type"), res->body};
}

}  // namespace metrics_test
