// source.cpp - one read for many scrapers.
#include "exposition.h"
#include "metrics.h"

namespace hub::metrics {

using Clock = std::chrono::steady_clock;

// An answer serves a scrape when its read began after the scrape arrived,
// or less than the minimum interval before.
bool Source::fresh(const Answer* answer, Clock::time_point arrived) const {
  return answer && (answer->readStart >= arrived || arrived - answer->readStart < options_.minInterval);
}

Source::Scrape Source::scrape() {
  const Clock::time_point arrived = Clock::now();
  std::shared_ptr<const Answer> answer;
  {
    std::lock_guard<std::mutex> lock(lastMutex_);
    answer = last_;
  }
  if (!fresh(answer.get(), arrived)) {
    // One read at a time; those who waited for it take its answer.
    std::lock_guard<std::mutex> reading(readMutex_);
    {
      std::lock_guard<std::mutex> lock(lastMutex_);
      answer = last_;
    }
    if (!fresh(answer.get(), arrived)) {
      auto next = std::make_shared<Answer>();
      next->readStart = Clock::now();
      const Reading r = reader_();
      ++history_.reads;
      for (const TableRead& t : r.tables)
        if (!t.ok) ++history_.failures[{t.table, t.failure}];
      if (r.hubUp) history_.lastGoodRead = r.at;
      next->body = renderReading(r, history_, options_);
      next->complete = complete(r);
      answer = next;
      std::lock_guard<std::mutex> lock(lastMutex_);
      last_ = answer;
    }
  }
  Exposition live;
  live.family("hubviews_cache_age_seconds", Exposition::Type::Gauge,
              "Seconds since the read this answer comes from began (reads are at most one per "
              "--metrics-min-interval)");
  live.sample({}, std::chrono::duration<double>(Clock::now() - answer->readStart).count());
  live.family("hubviews_scrape_duration_seconds", Exposition::Type::Gauge,
              "How long this scrape took, a read of the hub included when it needed one");
  live.sample({}, std::chrono::duration<double>(Clock::now() - arrived).count());
  return {answer->body + live.text(), answer->complete};
}

}  // namespace hub::metrics
