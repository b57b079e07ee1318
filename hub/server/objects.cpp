// objects.cpp - the host objects of a view query and their services.
//
// Classes and their service tables:
//   request  general 3 GetParmList/GetParm, general 4 SetWorkArea/EmitRow
//   storage  general 5 GetViewStorage, general 6 GetSampleStorage
//   path     SQL 1 DropPath, SQL 6 CreateRequest, SQL 7 CreateAccessPlan
//   plan     SQL 1 DropPlan
//   request  SQL 1 DropRequest, SQL 6 OpenRequest, SQL 7 CloseRequest, SQL 8 GetInputSQLDA
//   cursor   SQL 7 FetchRow, SQL 9 GetOutputSQLDA
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "hub/server/dialect/bind.h"
#include "hub/server/query.h"
#include "hub/server/translation_cache.h"
#include "hub/store/hubdb.h"
#include "hub/store/stmt_cache.h"
#include "hub/store/values.h"

namespace hub::server {
namespace {

// The object behind (id, obj) when the identifiers match and it is of kind T.
template <class T>
T* resolve(uint32_t id, HostObject* obj) {
  // Only the low 16 bits of the handle's id count: id 0x10005 names an object whose id is 5. An
  // object id of 0 marks a released object, so it is refused even when the handle's low bits are 0
  // too.
  if (!obj || obj->id == 0 || obj->id != static_cast<uint16_t>(id & 0xFFFFu)) return nullptr;
  Object* o = reinterpret_cast<ObjectCore*>(obj)->owner;
  // The kind is checked before the cast, so a plan's handle passed to a path service gives null
  // here, and the caller then reports HOST_ID_MISMATCH.
  return o->kind == T::kKind ? static_cast<T*>(o) : nullptr;
}

// The query of an object that failed to resolve, for logging, or null.
Query* queryOf(HostObject* obj) {
  if (!obj) return nullptr;
  // The owner is read without checking the id, for released objects as well, so an object's core
  // and its owner must stay readable after release for as long as handles to it may come in.
  return &reinterpret_cast<ObjectCore*>(obj)->owner->query;
}

int32_t unresolved(Service s, uint32_t id, HostObject* obj) {
  Query* q = queryOf(obj);
  int32_t status = q && q->released(id, obj) ? HOST_RELEASED : HOST_ID_MISMATCH;
  if (q) q->fail(s, status, "handle " + std::to_string(id) + " does not name a live object of this service");
  return status;
}

// ---- request object and storage handle ----
bool matches(uint32_t id, const HostObject* obj) {
  // Unlike resolve, this leaves the object's kind unchecked: the services using it need nothing
  // but the owner's query.
  return obj && obj->id != 0 && obj->id == static_cast<uint16_t>(id & 0xFFFFu);
}

int32_t HUB_CALL reqGetAttr(uint32_t id, HostObject* obj, int32_t code, void* out) {
  // The attribute code decides which service a bad handle is reported under; a code other than
  // HOST_ATTR_PARM, an unknown one included, counts as GetParmList.
  if (!matches(id, obj)) return unresolved(code == HOST_ATTR_PARM ? Service::GetParm : Service::GetParmList, id, obj);
  return reinterpret_cast<ObjectCore*>(obj)->owner->query.getAttr(code, out);
}
int32_t HUB_CALL reqSetAttr(uint32_t id, HostObject* obj, int32_t code, const void* value) {
  if (!matches(id, obj))
    return unresolved(code == HOST_ATTR_EMIT_ROW ? Service::EmitRow : Service::SetWorkArea, id, obj);
  return reinterpret_cast<ObjectCore*>(obj)->owner->query.setAttr(code, value);
}
int32_t HUB_CALL viewStorage(uint32_t id, HostObject* obj, int32_t size, void** out) {
  if (!matches(id, obj)) return unresolved(Service::GetViewStorage, id, obj);
  // Both storage services end in Query::storage; the Service value passed is what tells the two
  // apart there.
  return reinterpret_cast<ObjectCore*>(obj)->owner->query.storage(Service::GetViewStorage, size, out);
}
int32_t HUB_CALL sampleStorage(uint32_t id, HostObject* obj, int32_t size, void** out) {
  if (!matches(id, obj)) return unresolved(Service::GetSampleStorage, id, obj);
  return reinterpret_cast<ObjectCore*>(obj)->owner->query.storage(Service::GetSampleStorage, size, out);
}

// ---- SQL objects ----

int32_t HUB_CALL pathDrop(uint32_t id, HostObject* obj);
int32_t HUB_CALL createPlan(uint32_t id, HostObject* obj, const char* text, HostHandle* outPlan);
// The unnamed integers are accepted for the call's shape and ignored. plans is an array of
// planCount handles, while cursorList is an array of as many pointers, each to the handle that
// receives one cursor.
int32_t HUB_CALL createRequest(uint32_t id, HostObject* obj, HostHandle* outRequest, int32_t, int32_t, int32_t, int32_t,
                               int32_t planCount, HostHandle* plans, HostHandle** cursorList, int32_t);
int32_t HUB_CALL planDrop(uint32_t id, HostObject* obj);
int32_t HUB_CALL requestDrop(uint32_t id, HostObject* obj);
int32_t HUB_CALL requestOpen(uint32_t id, HostObject* obj, void* inputArea);
int32_t HUB_CALL requestClose(uint32_t id, HostObject* obj);
int32_t HUB_CALL requestInputArea(uint32_t id, HostObject* obj, void** outArea);
int32_t HUB_CALL cursorFetch(uint32_t id, HostObject* obj, void* outputArea);
int32_t HUB_CALL cursorOutputArea(uint32_t id, HostObject* obj, void** outArea);

template <class F>
HostServiceEntry entry(F f) {
  // The tables hold entries of one function type whatever their real signatures. A caller has to
  // convert an entry back to the service's own signature before the call, since calling through a
  // mismatched type is undefined.
  return reinterpret_cast<HostServiceEntry>(f);
}

}  // namespace

// The classes of the objects the query itself makes (query.cpp).
const HostClass kRequestClass = {
    "request", {nullptr, nullptr, nullptr, entry(reqGetAttr), entry(reqSetAttr), nullptr, nullptr, nullptr}, {}};
// A service's number is its index in the table, so general 5 and 6 sit after five nulls. Adding or
// removing a null would shift the services behind it to other numbers.
const HostClass kStorageClass = {
    "storage", {nullptr, nullptr, nullptr, nullptr, nullptr, entry(viewStorage), entry(sampleStorage), nullptr}, {}};
const HostClass kPathClass = {"path",
                              {},
                              {nullptr, entry(pathDrop), nullptr, nullptr, nullptr, nullptr, entry(createRequest),
                               entry(createPlan), nullptr, nullptr}};

namespace {

// The slots left out of the initializer are null, so a plan answers to SQL 1 alone.
const HostClass kPlanClass = {"plan", {}, {nullptr, entry(planDrop)}};
const HostClass kSqlRequestClass = {"sqlrequest",
                                    {},
                                    {nullptr, entry(requestDrop), nullptr, nullptr, nullptr, nullptr,
                                     entry(requestOpen), entry(requestClose), entry(requestInputArea), nullptr}};
// There is no drop at SQL 1: cursors are dropped by requestDrop together with the request that
// made them.
const HostClass kCursorClass = {"cursor",
                                {},
                                {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, entry(cursorFetch),
                                 nullptr, entry(cursorOutputArea)}};

// The cursor of a statement whose route cannot be followed: it fails when
// opened, with the route's message.
class UnreachableCursor : public StoreCursor {
 public:
  explicit UnreachableCursor(std::string why) : why_(std::move(why)) {}
  // requestOpen passes this status and message on and leaves the request unopened, so a route that
  // cannot be followed shows up at OpenRequest and not when the plan is made.
  int32_t start(const std::string*, std::string* error, const std::vector<dialect::BoundValue>*) override {
    *error = why_;
    return HOST_NODE_UNREACHABLE;
  }
  // cursorFetch does not get here, because it wants an open request and start above keeps the
  // request from opening.
  Step step(std::string*) override { return Step::Done; }
  int columnCount() const override { return 0; }
  HubValue column(int) const override { return {}; }
  void stop() override {}

 private:
  std::string why_;
};

std::unique_ptr<StoreCursor> unreachableCursor(const std::string& why) {
  return std::make_unique<UnreachableCursor>(why);
}

int32_t HUB_CALL pathDrop(uint32_t id, HostObject* obj) {
  PathObj* p = resolve<PathObj>(id, obj);
  if (!p) return unresolved(Service::DropPath, id, obj);
  Query& q = p->query;
  if (auto st = q.injected(Service::DropPath)) {
    // When injected gives a status the drop is not carried out: the path stays live, and
    // dropRefused records that the caller did try to drop it.
    p->dropRefused = true;
    return *st;
  }
  q.drop(p);
  return HOST_OK;
}

// `text` translated for `target`, through the server's cache; `node` is its
// AT node (the translation may be another node's statement's, shared).
dialect::Error translated(Server& server, dialect::Target target, const char* text,
                          std::shared_ptr<const dialect::Translation>* out, std::string* node) {
  if ((*out = server.translations().find(target, text, node))) return {};
  auto made = std::make_shared<dialect::Translation>();
  dialect::Error err = dialect::translate(text, server.schema(), made.get(), target);
  if (!err) server.translations().add(target, text, made);
  *node = made->atNode;
  *out = std::move(made);
  return err;
}

int32_t HUB_CALL createPlan(uint32_t id, HostObject* obj, const char* text, HostHandle* outPlan) {
  PathObj* p = resolve<PathObj>(id, obj);
  if (!p) return unresolved(Service::CreateAccessPlan, id, obj);
  Query& q = p->query;
  Server& server = q.server;
  if (auto st = q.injected(Service::CreateAccessPlan)) {
    server.logSql(q.table.unit, text, *st);
    return *st;
  }
  int32_t status = HOST_OK;
  if (!text || !outPlan) {
    server.logSql(q.table.unit, text, HOST_BAD_ARGUMENT);
    return q.fail(Service::CreateAccessPlan, HOST_BAD_ARGUMENT, "null statement text or plan handle");
  }
  // Translated first for the hub's own dialect, which tells the AT node; a
  // routed node's may need another.
  Store* store = &server.hubStore();
  std::string atNode = q.takeNode();
  std::shared_ptr<const dialect::Translation> tr;
  dialect::Error err = translated(server, store->target(), text, &tr, &atNode);
  std::string detail;
  std::unique_ptr<StoreCursor> cursor;
  // A statement AT a routed node is written for the route's database; one
  // whose route cannot be followed fails when it is opened, as a node that
  // cannot be reached does.
  std::string routeError;
  if (!err && tr->hasAt) {
    dialect::Target target = store->target();
    Store* routed = q.storeFor(atNode, &target, &routeError);
    if (target != store->target()) err = translated(server, target, text, &tr, &atNode);
    store = routed;
  }
  if (err) {
    status = err.kind == dialect::ErrorKind::Syntax        ? HOST_SQL_SYNTAX
             : err.kind == dialect::ErrorKind::Unsupported ? HOST_SQL_EXEC
                                                           : HOST_SQL_UNKNOWN;
    detail = err.message;
  } else if (!store) {
    cursor = unreachableCursor(routeError);
  } else if (!(cursor = q.unpark(store, tr->sql)) && !(cursor = store->cursor(tr->sql, &detail))) {
    status = HOST_SQL_EXEC;
    detail += " in " + tr->sql;
  }
  if (!status && !q.hasIdsFor(1)) {
    status = HOST_NO_STORAGE;
    detail = kNoIds;
  }
  server.logSql(q.table.unit, text, status);
  if (status) return q.fail(Service::CreateAccessPlan, status, detail);
  // The statement prepared to check the plan is the one its request runs.
  PlanObj* plan = q.make<PlanObj>(ObjKind::Plan, &kPlanClass);
  plan->translation = std::move(tr);
  plan->atNode = std::move(atNode);
  plan->store = store;
  plan->unreachable = routeError;
  plan->cursor = std::move(cursor);
  plan->writeHandle(outPlan);
  return HOST_OK;
}

int32_t HUB_CALL createRequest(uint32_t id, HostObject* obj, HostHandle* outRequest, int32_t, int32_t, int32_t, int32_t,
                               int32_t planCount, HostHandle* plans, HostHandle** cursorList, int32_t) {
  PathObj* p = resolve<PathObj>(id, obj);
  if (!p) return unresolved(Service::CreateRequest, id, obj);
  Query& q = p->query;
  if (auto st = q.injected(Service::CreateRequest)) return *st;
  if (!outRequest || planCount < 1 || !plans || !cursorList)
    return q.fail(Service::CreateRequest, HOST_BAD_ARGUMENT, "null handle, plan or cursor list, or no plan");
  // The views' requests have one plan: the plans and their statements are
  // gathered on the stack.
  constexpr size_t kOnStack = 4;
  const auto count = static_cast<size_t>(planCount);
  PlanObj* plansOnStack[kOnStack];
  std::unique_ptr<StoreCursor> stmtsOnStack[kOnStack];
  std::vector<PlanObj*> morePlans;
  std::vector<std::unique_ptr<StoreCursor>> moreStmts;
  PlanObj** planObjs = plansOnStack;
  std::unique_ptr<StoreCursor>* stmts = stmtsOnStack;
  if (count > kOnStack) {
    morePlans.resize(count);
    moreStmts.resize(count);
    planObjs = morePlans.data();
    stmts = moreStmts.data();
  }
  for (size_t i = 0; i < count; ++i) {
    PlanObj* plan = resolve<PlanObj>(plans[i].id, plans[i].obj);
    if (!plan || &plan->query != &q)
      return q.fail(Service::CreateRequest, HOST_BAD_ARGUMENT, "plan " + std::to_string(i) + " is not a live plan");
    if (!cursorList[i])
      return q.fail(Service::CreateRequest, HOST_BAD_ARGUMENT, "no cursor handle for plan " + std::to_string(i));
    planObjs[i] = plan;
  }
  if (!q.hasIdsFor(1 + count)) return q.fail(Service::CreateRequest, HOST_NO_STORAGE, kNoIds);
  // Each cursor gets its plan's own statement, or another of the same text
  // when a request before it took that one.
  for (size_t i = 0; i < count; ++i) {
    PlanObj* plan = planObjs[i];
    std::unique_ptr<StoreCursor> s = std::move(plan->cursor);
    std::string msg;
    if (!s && !plan->store) s = unreachableCursor(plan->unreachable);
    if (!s) s = q.unpark(plan->store, plan->translation->sql);
    if (!s && !(s = plan->store->cursor(plan->translation->sql, &msg)))
      return q.fail(Service::CreateRequest, HOST_SQL_EXEC, msg);
    stmts[i] = std::move(s);
  }
  SqlRequestObj* req = q.make<SqlRequestObj>(ObjKind::SqlRequest, &kSqlRequestClass);
  req->cursors = q.takeCursorList();
  req->cursors.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    CursorObj* c = q.make<CursorObj>(ObjKind::Cursor, &kCursorClass);
    c->request = req;
    c->translation = planObjs[i]->translation;
    c->atNode = q.takeNode();
    c->atNode.assign(planObjs[i]->atNode);
    c->store = planObjs[i]->store;
    c->cursor = std::move(stmts[i]);
    req->cursors.push_back(c);
    c->writeHandle(cursorList[i]);
  }
  req->writeHandle(outRequest);
  return HOST_OK;
}

int32_t HUB_CALL planDrop(uint32_t id, HostObject* obj) {
  PlanObj* p = resolve<PlanObj>(id, obj);
  if (!p) return unresolved(Service::DropPlan, id, obj);
  if (auto st = p->query.injected(Service::DropPlan)) {
    p->dropRefused = true;
    return *st;
  }
  p->query.drop(p);
  return HOST_OK;
}

int32_t HUB_CALL requestDrop(uint32_t id, HostObject* obj) {
  SqlRequestObj* r = resolve<SqlRequestObj>(id, obj);
  if (!r) return unresolved(Service::DropRequest, id, obj);
  if (auto st = r->query.injected(Service::DropRequest)) {
    r->dropRefused = true;
    // The cursors are marked as well, since they have no drop service and would have gone with the
    // request.
    for (CursorObj* c : r->cursors) c->dropRefused = true;
    return *st;
  }
  // Cursors go before the request because the loop reads the list that the request holds.
  for (CursorObj* c : r->cursors) r->query.drop(c);
  r->query.drop(r);
  return HOST_OK;
}

int32_t HUB_CALL requestOpen(uint32_t id, HostObject* obj, void* /*inputArea*/) {
  SqlRequestObj* r = resolve<SqlRequestObj>(id, obj);
  if (!r) return unresolved(Service::OpenRequest, id, obj);
  Query& q = r->query;
  if (auto st = q.injected(Service::OpenRequest)) return *st;
  if (r->state == SqlRequestObj::State::Open)
    return q.fail(Service::OpenRequest, HOST_BAD_STATE, "the request is already open");
  for (CursorObj* c : r->cursors) {
    const dialect::Translation& tr = *c->translation;
    if (tr.hasAt) {
      std::string err;
      if (!q.nodeOnline(c->atNode, &err))
        return q.fail(Service::OpenRequest, err.empty() ? HOST_NODE_UNREACHABLE : HOST_SQL_EXEC,
                      err.empty() ? "node '" + c->atNode + "' is not online" : err);
    }
  }
  for (CursorObj* c : r->cursors) {
    const dialect::Translation& tr = *c->translation;
    std::string err;
    if (int32_t st = c->cursor->start(tr.hasAt ? &c->atNode : nullptr, &err, &tr.bound); st != HOST_OK) {
      for (CursorObj* done : r->cursors) done->cursor->stop();
      return q.fail(Service::OpenRequest, st, err);
    }
    c->atEnd = false;
    for (const dialect::RequestOption& opt : tr.options)
      q.report.requestOptions.push_back(opt.name + "=" + opt.value + "," + std::to_string(opt.number));
  }
  r->state = SqlRequestObj::State::Open;
  return HOST_OK;
}

int32_t HUB_CALL requestClose(uint32_t id, HostObject* obj) {
  SqlRequestObj* r = resolve<SqlRequestObj>(id, obj);
  if (!r) return unresolved(Service::CloseRequest, id, obj);
  Query& q = r->query;
  if (auto st = q.injected(Service::CloseRequest)) return *st;
  // Closing twice gives HOST_RELEASED, while closing a request that was never opened gives
  // HOST_BAD_STATE.
  if (r->state != SqlRequestObj::State::Open)
    return q.fail(Service::CloseRequest, r->state == SqlRequestObj::State::Closed ? HOST_RELEASED : HOST_BAD_STATE,
                  "the request is not open");
  for (CursorObj* c : r->cursors) c->cursor->stop();
  r->state = SqlRequestObj::State::Closed;
  return HOST_OK;
}

int32_t HUB_CALL requestInputArea(uint32_t id, HostObject* obj, void** outArea) {
  SqlRequestObj* r = resolve<SqlRequestObj>(id, obj);
  if (!r) return unresolved(Service::GetInputSQLDA, id, obj);
  if (auto st = r->query.injected(Service::GetInputSQLDA)) return *st;
  if (!outArea) return r->query.fail(Service::GetInputSQLDA, HOST_BAD_ARGUMENT, "null out area");
  *outArea = r->inputArea.data();
  return HOST_OK;
}

// Builds the cursor's output descriptor area: one entry per selected column,
// each referring to a data field of the column's width and a null indicator.
// The indicators, the area and the fields share one buffer (the indicators
// first, where the buffer's alignment is theirs).
void buildOutputArea(CursorObj* c) {
  const auto& cols = c->translation->columns;
  size_t n = cols.size();
  size_t dataSize = 0;
  for (const auto& col : cols) dataSize += static_cast<size_t>(col.width);
  const size_t indicatorsSize = (n + 1) * sizeof(int16_t), areaSize = SQLDA_HEADER_SIZE + n * SQLDA_ENTRY_SIZE;
  if (c->buffer.capacity() == 0) c->buffer = c->query.takeBuffer();
  c->buffer.assign(indicatorsSize + areaSize + dataSize + 1, 0);
  auto* indicators = reinterpret_cast<int16_t*>(c->buffer.data());
  unsigned char* da = c->buffer.data() + indicatorsSize;
  unsigned char* data = da + areaSize;
  c->outputArea = da;
  int16_t count = static_cast<int16_t>(n);
  memcpy(da + SQLDA_COUNT_OFFSET, &count, sizeof count);
  size_t off = 0;
  for (size_t i = 0; i < n; ++i) {
    unsigned char* e = da + SQLDA_HEADER_SIZE + i * SQLDA_ENTRY_SIZE;
    int16_t len = static_cast<int16_t>(cols[i].width);
    memcpy(e + SQLDA_LEN_OFFSET, &len, sizeof len);
    void* dataRef = data + off;
    memcpy(e + SQLDA_DATA_OFFSET, &dataRef, sizeof dataRef);
    int16_t* indRef = &indicators[i];
    memcpy(e + SQLDA_NULL_OFFSET, &indRef, sizeof indRef);
    off += static_cast<size_t>(cols[i].width);
  }
}

int32_t HUB_CALL cursorOutputArea(uint32_t id, HostObject* obj, void** outArea) {
  CursorObj* c = resolve<CursorObj>(id, obj);
  if (!c) return unresolved(Service::GetOutputSQLDA, id, obj);
  if (auto st = c->query.injected(Service::GetOutputSQLDA)) return *st;
  if (!outArea) return c->query.fail(Service::GetOutputSQLDA, HOST_BAD_ARGUMENT, "null out area");
  if (!c->outputArea) buildOutputArea(c);
  *outArea = c->outputArea;
  return HOST_OK;
}

// Writes a value its column can carry (refusalOf is empty) into the field
// the area entry refers to.
void deliverColumn(const HubValue& v, const dialect::ColumnInfo& col, unsigned char* entry) {
  int16_t width = 0;
  void* data = nullptr;
  int16_t* ind = nullptr;
  memcpy(&width, entry + SQLDA_LEN_OFFSET, sizeof width);
  memcpy(&data, entry + SQLDA_DATA_OFFSET, sizeof data);
  memcpy(&ind, entry + SQLDA_NULL_OFFSET, sizeof ind);
  bool isNull = v.type == ValueType::Null;
  int16_t indicator = isNull ? -1 : 0;
  if (ind) memcpy(ind, &indicator, sizeof indicator);
  if (!data || width <= 0) return;
  auto* out = static_cast<unsigned char*>(data);
  if (col.type == dialect::ColumnType::Char) {
    memset(out, ' ', static_cast<size_t>(width));
    size_t n = v.bytes.size() < static_cast<size_t>(width) ? v.bytes.size() : static_cast<size_t>(width);
    if (n) memcpy(out, v.bytes.data(), n);
    return;
  }
  // In range for the column (see values.h): the low bytes are the field,
  // whichever way the view reads its sign.
  int64_t x = isNull ? 0 : v.integer;
  switch (col.type) {
    case dialect::ColumnType::Integer: {
      int32_t i32 = static_cast<int32_t>(x);
      memcpy(out, &i32, width < 4 ? static_cast<size_t>(width) : 4);
      break;
    }
    case dialect::ColumnType::SmallInt: {
      auto i16 = static_cast<int16_t>(static_cast<uint16_t>(x));
      memcpy(out, &i16, width < 2 ? static_cast<size_t>(width) : 2);
      break;
    }
    default: {
      auto i8 = static_cast<int8_t>(static_cast<uint8_t>(x));
      memcpy(out, &i8, 1);
      break;
    }
  }
}

// The node of the current row that column i comes from, for a message: the
// AT node for an agent table read AT a node, else the row's AT_NODE (NODE for
// INODESTS) when the statement selects it.
bool rowNode(const CursorObj& c, size_t i, HubValue* node) {
  const auto& cols = c.translation->columns;
  const dialect::TableInfo* t = c.query.server.schema().table(cols[i].table);
  bool agent = t && t->agentTable;
  if (agent && c.translation->hasAt) {
    *node = textValue(c.atNode);
    return true;
  }
  const char* nodeColumn = agent ? "AT_NODE" : "NODE";
  for (size_t j = 0; j < cols.size(); ++j)
    if (cols[j].table == cols[i].table && cols[j].name == nodeColumn) {
      *node = c.cursor->column(static_cast<int>(j));
      return true;
    }
  return false;
}

int32_t HUB_CALL cursorFetch(uint32_t id, HostObject* obj, void* outputArea) {
  CursorObj* c = resolve<CursorObj>(id, obj);
  if (!c) return unresolved(Service::FetchRow, id, obj);
  Query& q = c->query;
  if (auto st = q.injected(Service::FetchRow)) return *st;
  if (!c->request || c->request->state != SqlRequestObj::State::Open)
    return q.fail(Service::FetchRow, HOST_BAD_STATE, "the request is not open");
  if (!outputArea) return q.fail(Service::FetchRow, HOST_BAD_ARGUMENT, "null output area");
  // Stepping a finished statement would start it over.
  if (c->atEnd) return HOST_END_OF_DATA;
  std::string err;
  StoreCursor::Step step = c->cursor->step(&err);
  if (step == StoreCursor::Step::Done) {
    c->atEnd = true;
    return HOST_END_OF_DATA;
  }
  if (step == StoreCursor::Step::Failed) return q.fail(Service::FetchRow, HOST_SQL_EXEC, err);
  auto* da = static_cast<unsigned char*>(outputArea);
  int16_t count = 0;
  memcpy(&count, da + SQLDA_COUNT_OFFSET, sizeof count);
  const auto& cols = c->translation->columns;
  size_t n = static_cast<size_t>(c->cursor->columnCount());
  if (count < 0) count = 0;
  n = std::min({n, static_cast<size_t>(count), cols.size()});
  // Each value is read once, for the check and the delivery (the views'
  // rows fit on the stack, which is not cleared first: only the values read
  // are made).
  constexpr size_t kOnStack = 16;
  static_assert(std::is_trivially_destructible_v<HubValue>);
  alignas(HubValue) unsigned char onStack[kOnStack * sizeof(HubValue)];
  std::vector<HubValue> beyond;
  auto* values = reinterpret_cast<HubValue*>(onStack);
  if (n > kOnStack) {
    beyond.resize(n);
    values = beyond.data();
  }
  c->cursor->columns(values, static_cast<int>(n));
  // A value its column cannot carry (a hub file written without the
  // schema's checks) fails the row before any field is written, and the
  // query with it: a view that skips a failed fetch must not succeed with
  // the row missing.
  for (size_t i = 0; i < n; ++i) {
    std::string why = refusalOf(cols[i], values[i]);
    if (why.empty()) continue;
    HubValue node;
    std::string msg = refusedValueMessage(cols[i], rowNode(*c, i, &node) ? &node : nullptr, values[i], why);
    q.refuse(msg);
    return q.fail(Service::FetchRow, HOST_SQL_EXEC, msg);
  }
  for (size_t i = 0; i < n; ++i) deliverColumn(values[i], cols[i], da + SQLDA_HEADER_SIZE + i * SQLDA_ENTRY_SIZE);
  return HOST_OK;
}

}  // namespace

SqlRequestObj::~SqlRequestObj() = default;

// What a dropped object held goes back now, capacity and all (assigning {}
// to a vector keeps its buffer), or to the next object of its kind: its
// store cursor, its output area's buffer, its cursor list.  Only its
// identity is needed after the drop.
void PlanObj::released() {
  query.park(store, std::move(translation), std::move(cursor));
  cursor.reset();
  translation.reset();
  query.keepNode(std::move(atNode));
  std::string().swap(unreachable);
}

void SqlRequestObj::released() { query.keepCursorList(std::move(cursors)); }

void CursorObj::released() {
  query.park(store, std::move(translation), std::move(cursor));
  cursor.reset();
  translation.reset();
  query.keepNode(std::move(atNode));
  outputArea = nullptr;
  query.keepBuffer(std::move(buffer));
}

}  // namespace hub::server
