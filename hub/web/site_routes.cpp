// site_routes.cpp - the page and the metrics.
#include "site_routes.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "hub/metrics/exposition.h"
#include "hub/metrics/metrics.h"

namespace hub::web {

const char* pageText();         // page.html, compiled in
const char* pageHistoryText();  // page_history.js, compiled in

namespace {

const char* const kNoncePlaceholder = "HUBPAGE_NONCE";

std::string freshNonce() {
  std::random_device rd;
  std::string hex;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", rd());
    hex += part;
  }
  return hex;
}

}  // namespace

// The page, with a nonce of its own on every response: only the page's own
// script and styles run, never a script that data might smuggle in.
Answer pageAnswer(Call& call) {
  const std::string nonce = freshNonce();
  std::string page = pageText();
  // The history's parts of the page, where the server keeps one.
  const std::string historyMark = "/*HUBPAGE_HISTORY*/";
  if (size_t at = page.find(historyMark); at != std::string::npos)
    page.replace(at, historyMark.size(), call.site.config.history.empty() ? "" : pageHistoryText());
  for (size_t at = page.find(kNoncePlaceholder); at != std::string::npos; at = page.find(kNoncePlaceholder, at))
    page.replace(at, std::strlen(kNoncePlaceholder), nonce);
  Answer answer{kOk, {}, std::move(page), nullptr, "text/html; charset=utf-8"};
  answer.headers.emplace_back("Content-Security-Policy", "default-src 'none'; script-src 'nonce-" + nonce +
                                                             "'; style-src 'nonce-" + nonce +
                                                             "'; connect-src 'self'; img-src data:; base-uri 'none'; "
                                                             "form-action 'none'; frame-ancestors 'none'");
  return answer;
}

Answer metricsAnswer(Call& call) {
  return {kOk, {}, call.site.metrics->scrape().text, nullptr, hub::metrics::kContentType};
}

}  // namespace hub::web
