// query.cpp - one view query: its objects' identifiers, the services of
// its request object and storage, the faults it injects, and what it
// reports when it ends.
#include "hub/server/query.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "hub/server/online_nodes.h"
#include "hub/server/statement_memo.h"

namespace hub::server {

// ---- the query -----------------------------------------------------------

Query::Query(Server& s, const CatalogTable& t, const std::vector<Predicate>& predicates, QueryReport& r)
    : server(s), table(t), report(r), predicates_(predicates), queryNumber_(s.nextQueryNumber()) {
  // HostPredicate takes a pointer to the operator code, so the codes get a vector of their own.
  // getAttr hands out pointers into ops_ and predicates_; neither may change after this
  // constructor.
  for (const Predicate& p : predicates_) ops_.push_back(p.op);
  if (!s.options().faults.empty()) faults_ = &s.options().faults;
  request_ = make<PlainObj>(ObjKind::Request, &kRequestClass);
  storage_ = make<PlainObj>(ObjKind::Storage, &kStorageClass);
  // parmList_ points at storageHandle_ and at the characters of parmName_, both members of this
  // query, so neither may be replaced while the view can read the list.
  storageHandle_ = storage_->handle();
  parmName_ = std::string("PARMLIST ") + t.name;
  parmList_.workArea = nullptr;
  parmList_.storage = &storageHandle_;
  parmList_.name = parmName_.c_str();
}

Query::~Query() {
  // The objects were placed in arena_, so they are destroyed here and never deleted. Each slot
  // appears once in objects_ with its latest object, dropped or live, so no destructor runs twice.
  for (Object* o : objects_) o->~Object();
}

uint16_t Query::allocateId() {
  // Identifiers are unique among the query's live objects and never 0; the
  // caller has made sure that one is free.
  do {
    // The 16-bit counter runs from 65535 to 0, which marks a dropped object, so it moves on to 1
    // and the wrap is recorded. If 1 still belongs to a live object, the loop goes on to 2.
    ++lastId_;
    if (lastId_ == 0) {
      ++lastId_;
      idsWrapped_ = true;
    }
  } while (idInUse_[lastId_]);
  idInUse_[lastId_] = true;
  ++liveIds_;
  return lastId_;
}

void Query::initObject(Object* obj, const HostClass* cls) {
  obj->core.owner = obj;
  obj->core.host.cls = cls;
  obj->core.host.id = allocateId();
  // The query number fills the high half: query 3 and identifier 5 give 0x00030005. The cast comes
  // first so that the shift is done in 32 unsigned bits.
  obj->handleId = (static_cast<uint32_t>(queryNumber_) << 16) | obj->core.host.id;
}

void Query::drop(Object* obj) {
  // A second drop must do nothing: it would lower liveIds_ twice and offer the same slot to two
  // new objects.
  if (!obj->live()) return;
  const uint16_t id = obj->core.host.id;
  idInUse_[id] = false;
  --liveIds_;
  obj->core.host.id = 0;
  obj->released();
  // Once identifiers have wrapped, reusable() gives null and the slot stays empty for good, so its
  // identifier of 0 is enough to show the drop.
  if (std::vector<Object*>* spare = reusable(obj->kind)) {
    obj->formerIds.push_back(id);
    spare->push_back(obj);
  }
}

bool Query::released(uint32_t id, const HostObject* obj) const {
  if (obj->id == 0) return true;
  const auto low = static_cast<uint16_t>(id & 0xFFFFu);
  // The cast holds because host is the first member of the standard-layout ObjectCore; owner then
  // leads to the slot's current object, which carries the identifiers of those before it.
  const std::vector<uint16_t>& former = reinterpret_cast<const ObjectCore*>(obj)->owner->formerIds;
  return low != 0 && std::find(former.begin(), former.end(), low) != former.end();
}

void Query::park(Store* store, std::shared_ptr<const dialect::Translation> tr, std::unique_ptr<StoreCursor> cursor) {
  // A cursor that is not kept is destroyed on return, as the parameter owns it.
  if (!store || !tr || !cursor || store->target() != dialect::Target::SQLite) return;
  cursor->stop();
  // The oldest cursor makes room, so at most kMaxParked statements stay prepared for reuse.
  if (parked_.size() >= kMaxParked) parked_.erase(parked_.begin());
  parked_.push_back({store, std::move(tr), std::move(cursor)});
}

std::unique_ptr<StoreCursor> Query::unpark(const Store* store, const std::string& sql) {
  // Newest first. The test i-- > 0 lets the unsigned index reach 0 without running below it.
  for (size_t i = parked_.size(); i-- > 0;) {
    Parked& p = parked_[i];
    // Comparing addresses first spares the text comparison when the caller passes the very string
    // of the parked translation.
    if (p.store != store || (&p.tr->sql != &sql && p.tr->sql != sql)) continue;
    std::unique_ptr<StoreCursor> c = std::move(p.cursor);
    parked_.erase(parked_.begin() + static_cast<std::ptrdiff_t>(i));
    return c;
  }
  return nullptr;
}

bool Query::nodeOnline(const std::string& node, std::string* error) {
  if (!onlineRead_) {
    if (!server.onlineNodes().refresh(server.hubStore(), error)) return false;
    // Set after a successful read, so a failed one is tried again at the next call.
    onlineRead_ = true;
  }
  return server.onlineNodes().contains(node);
}

Store* Query::storeFor(const std::string& node, dialect::Target* target, std::string* error) {
  const std::vector<Route>& routes = server.routes();
  for (size_t i = 0; i < routes.size(); ++i) {
    // The first matching route decides, so the order of the routes matters.
    if (!routeMatches(routes[i].pattern, node)) continue;
    const Route& r = routes[i];
    bool postgres = isPostgresConninfo(r.target);
    *target = postgres ? dialect::Target::PostgreSQL : dialect::Target::SQLite;
    // A target that could not be opened keeps its entry too: later nodes get the same error
    // without another attempt in this query.
    auto [it, added] = routeStores_.try_emplace(r.target);
    RouteStore& rs = it->second;
    if (added) {
      // Only to a target the operator allows; a route's connection never
      // offers the hub's password, only the operator's for that target.
      PgAuth auth{.hub = false, .password = {}};
      std::string err;
      if (!routeTargetAllowed(r.target, server.options().routeTargets, &auth.password))
        err = "the target " + shownConninfo(r.target) + " is not one of the operator's route targets (" +
              server.options().advice.routeTargets + ")";
      else if (postgres)
        rs.store = postgresStore(r.target, server.options().pgTimeouts, &err, std::move(auth));
      else if (checkRegularFile(r.target, &err))
        rs.store = sqliteFileStore(r.target, server.options().busyTimeoutMilliseconds, &err);
      if (!rs.store) rs.error = err;
      // Answers kept under the target: the store itself is this query's.
      if (rs.store) rs.store = keepingAnswers(std::move(rs.store), server.memo(), r.target);
    }
    if (std::find(rs.nodes.begin(), rs.nodes.end(), node) == rs.nodes.end()) rs.nodes.push_back(node);
    if (!rs.store) *error = "route " + r.pattern + " for node '" + node + "': " + rs.error;
    return rs.store.get();
  }
  // No route matched: *target is not written and keeps the value the caller gave it.
  return &server.hubStore();
}

void Query::collectNotAsked() {
  for (const auto& [target, rs] : routeStores_) {
    std::string why = rs.store ? rs.store->failure() : rs.error;
    if (why.empty()) continue;
    for (const std::string& node : rs.nodes) report.notAsked.push_back({node, why});
  }
  // The map yields its entries by target; the report lists them by node.
  std::sort(report.notAsked.begin(), report.notAsked.end(),
            [](const QueryReport::NotAsked& a, const QueryReport::NotAsked& b) { return a.node < b.node; });
}

bool Query::storesBusy() const {
  if (server.hubStore().busy()) return true;
  for (const auto& [target, rs] : routeStores_)
    if (rs.store && rs.store->busy()) return true;
  return false;
}

void Query::countLeaks() {
  for (const auto& o : objects_) {
    // A reused slot counts by its latest object. Nothing is missed, since a slot is given again
    // only after a drop.
    if (!o->live() || o->dropRefused) continue;
    if (o->kind == ObjKind::Plan) ++report.leakedPlans;
    if (o->kind == ObjKind::SqlRequest) ++report.leakedRequests;
    if (o->kind == ObjKind::Cursor) ++report.leakedCursors;
    if (o->kind == ObjKind::Path) ++report.leakedPaths;
  }
  report.serviceCalls = calls_;
}

// REQUIRES: faults_ is not null, which injected() has checked. Calls count from 1, and the first
// fault in the list that fits wins.
std::optional<int32_t> Query::injectedAt(Service s, int n) {
  for (const Fault& f : *faults_)
    if (f.service == s && f.nth == n) {
      fail(s, f.status, "injected fault on call " + std::to_string(n));
      return f.status;
    }
  return std::nullopt;
}

int32_t Query::fail(Service s, int32_t status, const std::string& detail) {
  server.logFailure(serviceName(s), status, std::string(table.unit) + ": " + detail);
  return status;
}

int32_t Query::getAttr(int32_t code, void* out) {
  if (code == HOST_ATTR_PARM_LIST) {
    if (auto st = injected(Service::GetParmList)) return *st;
    if (!out) return fail(Service::GetParmList, HOST_BAD_ARGUMENT, "null out list");
    HostParmList* list = &parmList_;
    // The view gets the address of the query's own list, not a copy, so a work area set later
    // through setAttr shows in it.
    memcpy(out, &list, sizeof list);
    return HOST_OK;
  }
  if (code == HOST_ATTR_PARM) {
    if (auto st = injected(Service::GetParm)) return *st;
    if (!out) return fail(Service::GetParm, HOST_BAD_ARGUMENT, "null out predicate");
    // The end of the list is the normal way out of the view's loop: not logged.
    if (nextPredicate_ >= predicates_.size()) return HOST_NO_PREDICATE;
    auto* p = static_cast<HostPredicate*>(out);
    p->op = &ops_[nextPredicate_];
    p->column = predicates_[nextPredicate_].column.c_str();
    p->value = predicates_[nextPredicate_].value.c_str();
    // Moves on only after a predicate was delivered: an injected fault or a null out leaves the
    // same one for the next call. With two predicates, the third call gets HOST_NO_PREDICATE.
    ++nextPredicate_;
    return HOST_OK;
  }
  server.logFailure("GetAttribute", HOST_NO_ATTRIBUTE, std::string(table.unit) + ": code " + std::to_string(code));
  return HOST_NO_ATTRIBUTE;
}

int32_t Query::setAttr(int32_t code, const void* value) {
  if (code == HOST_ATTR_WORK_AREA) {
    if (auto st = injected(Service::SetWorkArea)) return *st;
    parmList_.workArea = const_cast<void*>(value);
    return HOST_OK;
  }
  if (code == HOST_ATTR_EMIT_ROW) {
    if (auto st = injected(Service::EmitRow)) {
      // A refused end-of-data call loses no row, so it does not fail the query. With 4 rows kept,
      // the message names row 5.
      if (value)
        refuse("EmitRow refused row " + std::to_string(report.rows.size() + 1) + " with status " + std::to_string(*st) +
               "; the rows are incomplete");
      return *st;
    }
    if (!value) {
      report.endOfDataRow = true;
      return HOST_OK;
    }
    const auto* row = static_cast<const unsigned char*>(value);
    // Copies rowSize bytes, so the view may reuse its row buffer at once; it must hold at least
    // that many.
    report.rows.emplace_back(row, row + table.rowSize);
    return HOST_OK;
  }
  server.logFailure("SetAttribute", HOST_NO_ATTRIBUTE, std::string(table.unit) + ": code " + std::to_string(code));
  return HOST_NO_ATTRIBUTE;
}

int32_t Query::storage(Service s, int32_t size, void** out) {
  if (auto st = injected(s)) return *st;
  if (!out || size < 0) return fail(s, HOST_BAD_ARGUMENT, "size " + std::to_string(size));
  const auto& limit = server.options().storageLimit;
  // Added in 64 bits, so the sum cannot overflow. Reaching the limit exactly is allowed: with 900
  // of 1000 in use, 100 bytes are granted and 101 refused.
  if (limit && storageUsed_ + size > *limit)
    return fail(s, HOST_NO_STORAGE,
                std::to_string(size) + " bytes refused, " + std::to_string(storageUsed_) + " of " +
                    std::to_string(*limit) + " in use");
  // Released with the query.  A view's storage comes zeroed; its work
  // area (sample storage) does not: every view clears its own as it takes
  // it, and clearing the merge view's 136 KB twice was a tenth of a detail
  // query.
  const size_t bytes = static_cast<size_t>(size > 0 ? size : 1);
  // Each block is a separate allocation, so pointers handed out earlier stay good when blocks_
  // grows.
  blocks_.push_back(s == Service::GetSampleStorage ? std::make_unique_for_overwrite<unsigned char[]>(bytes)
                                                   : std::make_unique<unsigned char[]>(bytes));
  storageUsed_ += size;
  *out = blocks_.back().get();
  return HOST_OK;
}

int32_t Query::createPath(const char* serverName, HostHandle* outPath) {
  if (auto st = injected(Service::CreatePath)) return *st;
  if (!outPath) return fail(Service::CreatePath, HOST_BAD_ARGUMENT, "null path handle");
  if (!serverName || std::strcmp(serverName, "SRVR01") != 0)
    return fail(Service::CreatePath, HOST_NO_SERVER,
                std::string("no server named '") + (serverName ? serverName : "") + "'");
  // Asked before make(): with every identifier in use, allocateId would never leave its loop.
  if (!hasIdsFor(1)) return fail(Service::CreatePath, HOST_NO_STORAGE, kNoIds);
  PathObj* p = make<PathObj>(ObjKind::Path, &kPathClass);
  p->writeHandle(outPath);
  return HOST_OK;
}

}  // namespace hub::server
