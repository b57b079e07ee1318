// scrape.h - reading an exposition as a scraper does, for the tests.
#pragma once

#include <map>
#include <string>

namespace metrics_test {

// Every sample of `text`, "name{labels}" -> value.  Adds a test failure
// for a sample whose family had no HELP and TYPE line before it.
std::map<std::string, double> samples(const std::string& text);

// The samples of one family.
std::map<std::string, double> family(const std::map<std::string, double>& all, const std::string& name);

struct Got {
  int status = 0;
  std::string contentType, body;
};
// GET `path` from 127.0.0.1:`port` with an optional bearer token and Host header.
Got get(int port, const std::string& path, const std::string& token = "", const std::string& host = "");

}  // namespace metrics_test
