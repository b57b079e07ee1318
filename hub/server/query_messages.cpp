// query_messages.cpp - a view query's trace scope, and a server's own trace file.
#include "hub/server/query_messages.h"

#include <cerrno>
#include <cstring>

namespace hub::server {
namespace {

// Buffered by the stream; flushed when the query's scope closes.
void HUB_CALL writeToFile(void* context, const char* text, int32_t length) {
  std::fwrite(text, 1, static_cast<size_t>(length), static_cast<std::FILE*>(context));
}

}  // namespace

QueryMessages::QueryMessages(const Server& server, const char* unit) {
  scope_.limit = server.options().messageLimit;
  scope_.unit = unit;
  scope_.keepAll = server.options().advice.keepMessages.c_str();
  scope_.mute = server.options().muteMessages;
  if (std::FILE* f = server.traceFile()) {
    scope_.sink = &writeToFile;
    scope_.context = f;
  }
  trc_scope_begin(&scope_);
}

void QueryMessages::close() {
  if (!open_) return;
  open_ = false;
  trc_scope_end(&scope_);
  if (scope_.sink != nullptr) std::fflush(static_cast<std::FILE*>(scope_.context));
}

void QueryMessages::end(QueryReport& report) {
  close();
  report.viewMessages = scope_.own;
  report.heldMessages = scope_.held;
  report.firstMessage = scope_.first;
}

bool Server::setTraceFile(const std::string& path, std::string* error) {
  if (path.empty()) {
    traceFile_.reset();
    return true;
  }
  // Binary: one line feed per line on every platform, as trclib writes.
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    *error = "cannot write the trace file " + path + ": " + std::strerror(errno);
    return false;
  }
  traceFile_.reset(f);
  return true;
}

}  // namespace hub::server
