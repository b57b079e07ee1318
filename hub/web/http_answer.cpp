// http_answer.cpp - answers into responses.
#include "http_answer.h"

#include <atomic>
#include <ostream>
#include <streambuf>

namespace hub::web {

using nlohmann::json;

void writeJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(jsonText(body), "application/json");
}

namespace {

// The pieces of a long answer go out through the library's sink.
class SinkBuffer : public std::streambuf {
 public:
  explicit SinkBuffer(httplib::DataSink& sink) : sink_(sink) { setp(buf_, buf_ + sizeof buf_); }
  ~SinkBuffer() override { sync(); }
  bool ok() const { return ok_; }

 protected:
  int overflow(int c) override {
    if (sync() != 0) return traits_type::eof();
    if (c != traits_type::eof()) sputc(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    const size_t n = static_cast<size_t>(pptr() - pbase());
    if (n && ok_) ok_ = sink_.write(pbase(), n);
    setp(buf_, buf_ + sizeof buf_);
    return ok_ ? 0 : -1;
  }

 private:
  httplib::DataSink& sink_;
  char buf_[64 * 1024];
  bool ok_ = true;
};

// An answer sent as it is produced holds its worker while the client reads
// it: at most this many at once (of the 16 workers), so that clients that
// read slowly or not at all leave the others to everyone else.
constexpr int kMostStreams = 4;
std::atomic<int> streams{0};

// One of the kMostStreams, given back when its answer is done with.
struct StreamSlot {
  StreamSlot() = default;
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;
  ~StreamSlot() { streams.fetch_sub(1); }
};

}  // namespace

void writeAnswer(httplib::Response& res, Answer a) {
  if (a.rest && streams.fetch_add(1) >= kMostStreams) {
    streams.fetch_sub(1);
    Answer busy = errorAnswer(kUnavailable, "the server is sending as many long answers as it may: try again");
    busy.headers = std::move(a.headers);
    a = std::move(busy);
  }
  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  if (a.rest) {
    auto held = std::make_shared<Answer>(std::move(a));
    auto slot = std::make_shared<StreamSlot>();
    res.set_chunked_content_provider("application/json", [held, slot](size_t, httplib::DataSink& sink) {
      if (!held->text.empty() && !sink.write(held->text.data(), held->text.size())) return false;
      held->text.clear();
      const bool more = held->rest->next(&held->text);
      if (!more) {
        if (!sink.write(held->text.data(), held->text.size())) return false;
        held->rest.reset();  // the statement ends before the answer does
        sink.done();
      }
      return true;
    });
  } else if (!a.text.empty() || a.status != kOk || a.body.is_null()) {
    res.set_content(a.text.empty() && !a.body.is_null() ? jsonText(a.body) : std::move(a.text), a.type);
  } else {
    auto held = std::make_shared<json>(std::move(a.body));
    res.set_chunked_content_provider("application/json", [held](size_t, httplib::DataSink& sink) {
      SinkBuffer buffer(sink);
      std::ostream out(&buffer);
      nlohmann::detail::serializer<json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                json::error_handler_t::replace);
      writer.dump(*held, false, false, 0);
      out.flush();
      if (!buffer.ok()) return false;
      sink.done();
      return true;
    });
  }
}

}  // namespace hub::web
