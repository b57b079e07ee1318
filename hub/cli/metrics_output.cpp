// metrics_output.cpp - the exposition of one read, on standard output or
// in a file.
#include "metrics_output.h"

#include <iostream>

namespace hubsql {

// Builds a Source for a single scrape. Its reader callback reports a hub that cannot be read on
// standard error, while the exposition is still written out and the exit status carries the
// failure.
int writeMetrics(const std::string& hubFile, const hub::server::Options& options, const hub::metrics::Options& metrics,
                 const std::string& file) {
  hub::metrics::Source source(
      [&] {
        hub::metrics::Reading r = hub::metrics::readHub(hubFile, options);
        if (!r.hubUp) std::cerr << "hubsql: " << r.hubError << '\n';
        return r;
      },
      metrics);
  const hub::metrics::Source::Scrape scrape = source.scrape();
  if (file.empty()) {
    std::cout << scrape.text;
    std::cout.flush();
  } else {
    std::string err;
    if (!hub::metrics::writeFileAtomically(file, scrape.text, &err)) {
      std::cerr << "hubsql: --metrics-file: " << err << '\n';
      return 1;
    }
  }
  // By now an incomplete scrape has been written too, so the caller gets its text along with
  // status 1.
  return scrape.complete ? 0 : 1;
}

}  // namespace hubsql
