// query_messages.h - the trace scope of one view query: where its lines go
// and how many of the view's own messages reach standard error.
#pragma once

#include "hub/server/server.h"
#include "hub/trc.h"

namespace hub::server {

// Opened on the thread that runs the query, for as long as it runs.
class QueryMessages {
 public:
  QueryMessages(const Server& server, const char* unit);
  ~QueryMessages() { close(); }
  QueryMessages(const QueryMessages&) = delete;
  QueryMessages& operator=(const QueryMessages&) = delete;

  // Closes the scope (once) and counts its messages into `report`.
  void end(QueryReport& report);

 private:
  void close();
  TrcScope scope_{};
  bool open_ = true;
};

}  // namespace hub::server
