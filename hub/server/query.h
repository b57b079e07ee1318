// query.h - one view query and the host objects the view reaches through it.
//
// Every object starts with an ObjectCore whose HostObject part is what the
// view sees.  The memory of an object stays the query's until it ends: a
// dropped object has its identifier set to 0, so a handle kept past the drop
// fails the caller's identifier check instead of reaching freed memory.  A
// dropped plan, request or cursor gives its place (its slot) to the next
// object of its kind, under a new identifier; the slot remembers the ones it
// held before, so that a handle to any of them is still known as released.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hub/server/dialect/dialect.h"
#include "hub/server/server.h"
#include "hub/store/store.h"

namespace hub::server {

enum class ObjKind { Request, Storage, Path, Plan, SqlRequest, Cursor };

// The service tables of the objects a query makes itself (objects.cpp).
extern const HostClass kRequestClass, kStorageClass, kPathClass;

inline constexpr const char* kNoIds = "all 65535 object identifiers of the query are in use";

struct Object;
// Standard layout, HostObject first: a HostObject* converts back to its core.
struct ObjectCore {
  HostObject host;
  Object* owner;
};

struct Object {
  Object(Query& q, ObjKind k) : query(q), kind(k) {}
  virtual ~Object() = default;
  // Called when the view drops the object: whatever it holds beyond what the
  // stale-handle check needs is given back at once, not at the query's end.
  virtual void released() {}
  ObjectCore core{};
  Query& query;
  ObjKind kind;
  uint32_t handleId = 0;     // the 32-bit identifier handed out; low 16 bits are core.host.id
  bool dropRefused = false;  // the view asked to drop it and an injected fault refused: no leak
  // The identifiers of the objects its slot held before it, oldest first:
  // all of them dropped.
  std::vector<uint16_t> formerIds;
  bool live() const { return core.host.id != 0; }
  HostHandle handle() { return HostHandle{handleId, &core.host}; }
  // Writes the handle into the view's memory with every byte defined: on
  // 64-bit builds the padding behind the identifier shows in the views'
  // handle dumps.
  void writeHandle(HostHandle* out) {
    std::memset(out, 0, sizeof *out);
    out->id = handleId;
    out->obj = &core.host;
  }
};

struct PlanObj : Object {
  static constexpr ObjKind kKind = ObjKind::Plan;
  using Object::Object;
  ~PlanObj() override { released(); }
  void released() override;
  // Shared with the cursors made from the plan, which may outlive it, and
  // with every statement that differs from it only in its AT node.
  std::shared_ptr<const dialect::Translation> translation;
  std::string atNode;                   // this statement's own (translation->atNode is the first one's)
  Store* store = nullptr;               // where the statement runs: the hub's database or a route's
  std::string unreachable;              // with no store: why its route cannot be followed
  std::unique_ptr<StoreCursor> cursor;  // made with the plan; taken by the first request
};

struct CursorObj;

struct SqlRequestObj : Object {
  static constexpr ObjKind kKind = ObjKind::SqlRequest;
  using Object::Object;
  ~SqlRequestObj() override;
  void released() override;
  enum class State { Created, Open, Closed } state = State::Created;
  std::vector<CursorObj*> cursors;
  std::array<unsigned char, SQLDA_HEADER_SIZE> inputArea{};  // no input columns
};

struct CursorObj : Object {
  static constexpr ObjKind kKind = ObjKind::Cursor;
  using Object::Object;
  ~CursorObj() override { released(); }
  void released() override;
  SqlRequestObj* request = nullptr;
  std::shared_ptr<const dialect::Translation> translation;
  std::string atNode;      // the plan's
  Store* store = nullptr;  // the plan's
  std::unique_ptr<StoreCursor> cursor;
  bool atEnd = false;
  // The descriptor area, built on first GetOutputSQLDA, in `buffer` with the
  // null indicators and the column data it refers to.
  unsigned char* outputArea = nullptr;
  std::vector<unsigned char> buffer;
};

struct PlainObj : Object {
  using Object::Object;
};

struct PathObj : Object {
  static constexpr ObjKind kKind = ObjKind::Path;
  using Object::Object;
};

class Query {
 public:
  Query(Server& server, const CatalogTable& table, const std::vector<Predicate>& predicates, QueryReport& report);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Server& server;
  const CatalogTable& table;
  QueryReport& report;

  HostObject* requestObject() { return &request_->core.host; }
  uint32_t requestId() const { return request_->handleId; }

  // The status of a fault injected into this call of `s`, which then does
  // none of its work (even when the status is 0); nullopt for a normal call.
  // Inline: every fetched and emitted row asks, and almost no query has faults.
  std::optional<int32_t> injected(Service s) {
    const int n = ++calls_[static_cast<size_t>(s)];
    if (!faults_) return std::nullopt;
    return injectedAt(s, n);
  }
  // Logs a failure of service `s` and returns `status`.
  int32_t fail(Service s, int32_t status, const std::string& detail = {});

  // A failure that loses data the view cannot know of (it does not test
  // EmitRow's status, say): the query then fails even when the view ends
  // normally, never succeeding with rows missing.  The first one is kept.
  void refuse(const std::string& what) {
    if (refusal_.empty()) refusal_ = what;
  }
  const std::string& refusal() const { return refusal_; }

  // Whether `n` more objects can be made: their identifiers are 16 bits,
  // unique among the query's live objects and never 0.
  bool hasIdsFor(size_t n) const { return liveIds_ + n <= kMaxLiveIds; }
  static constexpr size_t kMaxLiveIds = 0xFFFF;

  // REQUIRES: hasIdsFor(1).  In the slot of a dropped object of its kind
  // when there is one (the most recently dropped: its memory is warm).
  template <class T>
  T* make(ObjKind kind, const HostClass* cls) {
    std::vector<Object*>* spare = reusable(kind);
    T* raw;
    if (spare && !spare->empty()) {
      Object* old = spare->back();
      spare->pop_back();
      std::vector<uint16_t> former = std::move(old->formerIds);
      old->~Object();
      raw = new (old) T(*this, kind);
      raw->formerIds = std::move(former);
    } else {
      raw = new (arena_.allocate(sizeof(T), alignof(T))) T(*this, kind);
      objects_.push_back(raw);
    }
    initObject(raw, cls);
    return raw;
  }
  void drop(Object* obj);
  // Whether the handle identifier `id` (low 16 bits) named the object in
  // `obj`'s slot and that object was dropped: the slot is empty, or holds
  // another object now.
  bool released(uint32_t id, const HostObject* obj) const;
  // Counts the objects left alive and the calls of each service into the report.
  void countLeaks();

  // Services of the request object and the storage handle.
  int32_t getAttr(int32_t code, void* out);
  int32_t setAttr(int32_t code, const void* value);
  int32_t storage(Service s, int32_t size, void** out);
  // dsq_create_path on behalf of the view.
  int32_t createPath(const char* serverName, HostHandle* outPath);

  // A store cursor a dropped plan or cursor no longer needs, kept for the
  // next statement of the same text on `store` (a view sends one to each
  // PlexHub in turn): started again, it is what a new one would be, without
  // being made.  Stopped here; one of a PostgreSQL store is not kept.
  void park(Store* store, std::shared_ptr<const dialect::Translation> tr, std::unique_ptr<StoreCursor> cursor);
  // A parked cursor over `sql` on `store`, or null.
  std::unique_ptr<StoreCursor> unpark(const Store* store, const std::string& sql);

  // The output area buffer and the cursor list of a dropped object, kept
  // (one of each, emptied, with its capacity) for the next object that
  // needs one while slots are given again.
  void keepBuffer(std::vector<unsigned char>&& b) { keepSpare(spareBuffer_, std::move(b)); }
  std::vector<unsigned char> takeBuffer() { return std::exchange(spareBuffer_, {}); }
  void keepCursorList(std::vector<CursorObj*>&& list) { keepSpare(spareCursorList_, std::move(list)); }
  std::vector<CursorObj*> takeCursorList() { return std::exchange(spareCursorList_, {}); }
  // The same for the AT node names of plans and cursors (a PlexHub's is
  // longer than a string holds in place): a few are kept.
  void keepNode(std::string&& node) {
    if (!idsWrapped_ && spareNodes_.size() < kMaxSpareNodes && node.capacity() > std::string().capacity()) {
      node.clear();
      spareNodes_.push_back(std::move(node));
    }
    std::string().swap(node);
  }
  std::string takeNode() {
    if (spareNodes_.empty()) return {};
    std::string node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    return node;
  }

  // Whether `node` (trailing blanks removed) is the NODE or THRUNODE of an
  // online node directory row.  The directory is read once per query (or
  // kept from an earlier one: OnlineNodes); false with `error` set when it
  // cannot be read.
  bool nodeOnline(const std::string& node, std::string* error);

  // The store that answers statements AT `node`: a route's, opened once per
  // query, or the hub's own when no route matches.  `target` is the dialect
  // the store speaks; null with `error` when the route's store cannot be
  // made, `target` then telling what it would have spoken.
  Store* storeFor(const std::string& node, dialect::Target* target, std::string* error);
  // Into the report: the nodes routed to a database that could not be
  // opened or failed in this query, and why.
  void collectNotAsked();
  // Whether the hub's store or a route's found its database locked (Store::busy).
  bool storesBusy() const;

 private:
  void initObject(Object* obj, const HostClass* cls);
  template <class V>
  void keepSpare(V& spare, V&& v) {
    v.clear();
    if (!idsWrapped_ && v.capacity() > spare.capacity()) spare = std::move(v);
    V().swap(v);
  }
  // The dropped objects whose slots the next of `kind` takes, or null for a
  // kind that keeps its slots (the request, storage and paths: few).
  std::vector<Object*>* reusable(ObjKind kind) {
    if (idsWrapped_) return nullptr;
    switch (kind) {
      case ObjKind::Plan:
        return &spare_[0];
      case ObjKind::SqlRequest:
        return &spare_[1];
      case ObjKind::Cursor:
        return &spare_[2];
      default:
        return nullptr;
    }
  }
  uint16_t allocateId();
  std::optional<int32_t> injectedAt(Service s, int n);

  // Before objects_: the cursors of routed statements go first.  One store
  // (one connection) per target, however many routes name it.
  struct RouteStore {
    std::unique_ptr<Store> store;    // null when it could not be made
    std::string error;               // why
    std::vector<std::string> nodes;  // the nodes routed to it, in the order first asked
  };
  std::map<std::string, RouteStore> routeStores_;  // by target
  // After routeStores_, before objects_: gone before the stores, and taking
  // those the objects park as they are destroyed.
  struct Parked {
    Store* store;
    std::shared_ptr<const dialect::Translation> tr;  // whose sql the cursor runs
    std::unique_ptr<StoreCursor> cursor;
  };
  static constexpr size_t kMaxParked = 4;
  std::vector<Parked> parked_;
  // The objects' slots, end to end in blocks of the query's own (every slot
  // is kept to the query's end), their latest objects destroyed by ~Query.
  std::pmr::monotonic_buffer_resource arena_;
  std::vector<Object*> objects_;               // one per slot, each holding its latest object
  std::array<std::vector<Object*>, 3> spare_;  // dropped plans, requests and cursors, by kind
  std::vector<unsigned char> spareBuffer_;
  std::vector<CursorObj*> spareCursorList_;
  static constexpr size_t kMaxSpareNodes = 4;
  std::vector<std::string> spareNodes_;
  // Identifiers have come round to 1 again: a slot could be given one it
  // held before, which would make an old handle good again, so no slot is
  // given another object from then on.
  bool idsWrapped_ = false;
  PlainObj* request_ = nullptr;
  PlainObj* storage_ = nullptr;
  HostHandle storageHandle_{};
  HostParmList parmList_{};
  std::string parmName_;
  std::vector<Predicate> predicates_;
  std::vector<int16_t> ops_;
  size_t nextPredicate_ = 0;
  std::array<int, static_cast<size_t>(Service::Count)> calls_{};
  const std::vector<Fault>* faults_ = nullptr;  // the server's, or null when it has none
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  int64_t storageUsed_ = 0;
  uint16_t queryNumber_;
  uint16_t lastId_ = 0;
  std::vector<bool> idInUse_ = std::vector<bool>(kMaxLiveIds + 1);
  size_t liveIds_ = 0;
  std::string refusal_;
  bool onlineRead_ = false;  // the server's online nodes are this query's
};

}  // namespace hub::server
