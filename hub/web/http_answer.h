// http_answer.h - an API answer put into the HTTP library's response.
#pragma once

#include <httplib.h>

#include "queries.h"

namespace hub::web {

void writeJson(httplib::Response& res, int status, const nlohmann::json& body);

// Rows as text, sent as they are produced when there are many (chunked); a
// document written out while it is serialized.
void writeAnswer(httplib::Response& res, Answer a);

}  // namespace hub::web
