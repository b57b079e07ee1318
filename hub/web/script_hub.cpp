// script_hub.cpp - the loaded image of a hub script, and connections on it.
#include "script_hub.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>

#include "hub/store/store.h"

namespace hub::web {
namespace {

using FileKey = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

bool fileKey(const std::string& path, FileKey* key) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  *key = {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
  return true;
}

// A file's times move in steps of a clock tick: a file rewritten twice
// within one, at the same size, keeps its key.  While its last change is
// this recent its text is compared as well.
constexpr int64_t kRecentNs = 2'000'000'000;

struct Loaded {
  FileKey key;
  size_t textHash = 0;                   // of the text as it was before the load
  std::shared_ptr<unsigned char> image;  // sqlite3_serialize's bytes
  sqlite3_int64 size = 0;
  std::string error;  // the load failed
};

size_t textHash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::hash<std::string>{}(text.str());
}

bool changedRecently(const FileKey& key) {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now - std::max(std::get<3>(key), std::get<4>(key)) < kRecentNs;
}

// The image of `path` as its file is now.
bool currentImage(const std::string& path, const hub::server::Options& options, Loaded* out) {
  static std::mutex mutex;
  static std::map<std::string, Loaded> loaded;
  FileKey key;
  if (!fileKey(path, &key)) return false;
  // One load at a time: requests that come meanwhile wait for its result.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded.find(path);
  const bool recent = changedRecently(key);
  const size_t hash = recent ? textHash(path) : 0;
  if (it == loaded.end() || it->second.key != key || (recent && it->second.textHash != hash)) {
    Loaded l;
    l.key = key;
    l.textHash = hash;  // a file changed long ago cannot change within its key
    auto server = hub::server::Server::openHub(path, options, &l.error);
    if (server) {
      unsigned char* bytes = sqlite3_serialize(server->db(), "main", &l.size, 0);
      if (!bytes) l.error = path + ": cannot keep the loaded hub in memory";
      l.image.reset(bytes, sqlite3_free);
    }
    it = loaded.insert_or_assign(path, std::move(l)).first;
  }
  *out = it->second;
  return true;
}

}  // namespace

ScriptHub::~ScriptHub() { sqlite3_close(db); }

bool isHubScript(const std::string& path) {
  if (path.size() < 4 || hub::server::isPostgresConninfo(path)) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".sql";
}

std::unique_ptr<ScriptHub> openScriptHub(const std::string& path, const hub::server::Options& options,
                                         std::string* error) {
  Loaded l;
  if (!currentImage(path, options, &l)) {
    // No file to know a change by: opened as the data server opens it.
    *error = path + ": cannot read the hub script";
    return nullptr;
  }
  if (!l.error.empty()) {
    *error = l.error;
    return nullptr;
  }
  auto hub = std::make_unique<ScriptHub>();
  hub->image = l.image;
  sqlite3_open_v2(":memory:", &hub->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Read-only on the shared bytes: nothing copies or changes them.
  if (sqlite3_deserialize(hub->db, "main", l.image.get(), l.size, l.size, SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
    *error = path + ": cannot open the loaded hub: " + sqlite3_errmsg(hub->db);
    return nullptr;
  }
  auto server = hub::server::Server::attach(hub->db, options, error);
  if (!server) return nullptr;
  // Handed to the connection, which deletes it when it closes, whether or
  // not every table could be registered.
  hub->server = server.release();
  if (hub::server::registerViewTables(hub->db, hub->server, true) != SQLITE_OK) {
    *error = path + ": cannot register the view tables: " + sqlite3_errmsg(hub->db);
    return nullptr;
  }
  sqlite3_exec(hub->db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
  // The hub is in memory, but a history attached beside it is a file that
  // other connections open and close (the last to close one in WAL mode
  // takes it for a moment to end the log).
  sqlite3_busy_timeout(hub->db, options.busyTimeoutMilliseconds);
  return hub;
}

}  // namespace hub::web
