// fake_host.cpp - the scripted host's objects and service entries.
#include "fake_host.h"

#include <cstring>

#include "hub/dsq.h"

namespace fake {

namespace {
// Plays the host for the frame under test: service entries find the current Host through g_host,
// ask Host::enter whether to fail, and then act on objects made by Host::make. A path creates
// plans and requests, a request brings its cursor, and the cursor delivers the rows that rowsFor
// chose for the plan's text. Constructing a Host makes it current and registers the server.
// Destroying it brings back the one before, so hosts must end in the reverse of the order they
// began.
Host* g_host = nullptr;
uint16_t g_nextId = 100;
}  // namespace

Host& current() { return *g_host; }

enum Kind { REQUEST, STORAGE, PATH, PLAN, SQLREQ, CURSOR };

struct Host::Obj {
  HostObject host;  // first: the view's HostObject* converts back
  int kind;
  // Keeps the number given at creation. Dropping an object zeroes host.id but not this, so a
  // handle taken earlier no longer matches.
  uint16_t id;
  std::string text;       // plan: its statement
  Obj* plan = nullptr;    // request, cursor: the plan
  Obj* cursor = nullptr;  // request: its cursor
  std::vector<Row> rows;  // cursor
  size_t next = 0;
  std::vector<unsigned char> area;  // cursor: output descriptor area
  std::vector<std::string> data;    // cursor: current row's column data
  std::vector<int16_t> indicators;
  unsigned char inputArea[16] = {};
  // The low 16 bits must equal host.id while the object lives: id 100 gives 0x10064, and
  // createRequest compares the 0x64 part.
  HostHandle handle() { return HostHandle{0x10000u | id, &host}; }
};

// Valid only because host is the first member of Obj.
static Host::Obj* self(HostObject* o) { return reinterpret_cast<Host::Obj*>(o); }

// ---- entries ----
static int32_t HUB_CALL getAttr(uint32_t, HostObject*, int32_t code, void* out) {
  Host& h = current();
  if (code != HOST_ATTR_PARM_LIST) return HOST_NO_ATTRIBUTE;
  if (int32_t st = h.enter(Svc::GetParmList)) return st;
  *static_cast<HostParmList**>(out) = h.giveParmList ? &h.parmList : nullptr;
  return 0;
}
static int32_t HUB_CALL setAttr(uint32_t, HostObject*, int32_t code, const void* value) {
  Host& h = current();
  if (code == HOST_ATTR_WORK_AREA) {
    if (int32_t st = h.enter(Svc::SetWorkArea)) return st;
    // With giveWorkArea off the call still succeeds, but the parameter list does not receive the
    // area.
    if (h.giveWorkArea) h.parmList.workArea = const_cast<void*>(value);
    return 0;
  }
  if (code == HOST_ATTR_EMIT_ROW) {
    if (int32_t st = h.enter(Svc::EmitRow)) return st;
    h.lastRow = value;
    if (!value) h.emittedNull++;
    return 0;
  }
  return HOST_NO_ATTRIBUTE;
}
static int32_t HUB_CALL sampleStorage(uint32_t, HostObject*, int32_t size, void** out) {
  Host& h = current();
  if (int32_t st = h.enter(Svc::SampleStorage)) return st;
  h.workAreaStorage.assign(static_cast<size_t>(size), 0xA5);  // not zero: create must clear it
  *out = h.workAreaStorage.data();
  return 0;
}
static int32_t HUB_CALL dropObj(uint32_t, HostObject* o) {
  Host& h = current();
  Host::Obj* obj = self(o);
  Svc s = obj->kind == PATH ? Svc::DropPath : obj->kind == PLAN ? Svc::DropPlan : Svc::DropRequest;
  if (int32_t st = h.enter(s)) return st;
  // A zero id marks the object as dropped. It stays in objects, so pointers to it remain usable.
  obj->host.id = 0;
  // The cursor has no drop service of its own here, so it ends with its request. Otherwise
  // liveObjects would keep counting it.
  if (obj->kind == SQLREQ && obj->cursor) obj->cursor->host.id = 0;
  return 0;
}
static int32_t HUB_CALL createPlan(uint32_t, HostObject*, const char* text, HostHandle* outPlan) {
  Host& h = current();
  // Recorded before the fault check, so planTexts also lists statements whose creation was made to
  // fail.
  h.planTexts.push_back(text);
  if (int32_t st = h.enter(Svc::CreatePlan)) return st;
  Host::Obj* p = h.make(PLAN);
  p->text = text;
  *outPlan = p->handle();
  return 0;
}
static int32_t HUB_CALL createRequest(uint32_t, HostObject*, HostHandle* outRequest, int32_t, int32_t, int32_t, int32_t,
                                      int32_t planCount, HostHandle* plans, HostHandle** cursorList, int32_t) {
  Host& h = current();
  if (int32_t st = h.enter(Svc::CreateRequest)) return st;
  // Accepts exactly one plan, and only while it is live: after a drop host.id is 0 and the low
  // half of the handle differs.
  if (planCount != 1 || !plans || !cursorList || !plans->obj || plans->obj->id != (plans->id & 0xFFFF))
    return HOST_BAD_ARGUMENT;
  Host::Obj* r = h.make(SQLREQ);
  Host::Obj* c = h.make(CURSOR);
  r->plan = self(plans->obj);
  r->cursor = c;
  c->plan = r->plan;
  // The rows are fixed here, so a test must set rowsFor before the request is created.
  c->rows = h.rowsFor(r->plan->text);
  *outRequest = r->handle();
  *cursorList[0] = c->handle();
  return 0;
}
static int32_t HUB_CALL inputDa(uint32_t, HostObject* o, void** out) {
  if (int32_t st = current().enter(Svc::InputDa)) return st;
  *out = self(o)->inputArea;
  return 0;
}
static int32_t HUB_CALL openRequest(uint32_t, HostObject*, void*) { return current().enter(Svc::Open); }
static int32_t HUB_CALL closeRequest(uint32_t, HostObject*) { return current().enter(Svc::Close); }
static int32_t HUB_CALL outputDa(uint32_t, HostObject* o, void** out) {
  if (int32_t st = current().enter(Svc::OutputDa)) return st;
  Host::Obj* c = self(o);
  // Holds 16 column entries, so a scripted row may have no more columns than that.
  c->area.assign(SQLDA_HEADER_SIZE + 16 * SQLDA_ENTRY_SIZE, 0);
  *out = c->area.data();
  return 0;
}
static int32_t HUB_CALL fetchRow(uint32_t, HostObject* o, void* area) {
  // An injected failure returns before next moves, so the following fetch still delivers the same
  // row.
  if (int32_t st = current().enter(Svc::Fetch)) return st;
  Host::Obj* c = self(o);
  if (c->next >= c->rows.size()) return HOST_END_OF_DATA;
  const Row& row = c->rows[c->next++];
  unsigned char* da = static_cast<unsigned char*>(area);
  int16_t n = static_cast<int16_t>(row.size());
  std::memcpy(da + SQLDA_COUNT_OFFSET, &n, 2);
  // Both vectors get their full size before the loop because the descriptor stores addresses of
  // their elements, and growing them later would move those. The addresses hold until the next
  // fetch on this cursor.
  c->data.assign(row.size(), std::string());
  c->indicators.assign(row.size(), 0);
  for (size_t i = 0; i < row.size(); i++) {
    unsigned char* e = da + SQLDA_HEADER_SIZE + i * SQLDA_ENTRY_SIZE;
    // A null column gets indicator -1, length 0 and a pointer to an empty string.
    c->indicators[i] = row[i] ? 0 : -1;
    if (row[i]) c->data[i] = *row[i];
    int16_t len = static_cast<int16_t>(c->data[i].size());
    const void* data = c->data[i].data();
    const int16_t* ind = &c->indicators[i];
    std::memcpy(e + SQLDA_LEN_OFFSET, &len, 2);
    std::memcpy(e + SQLDA_DATA_OFFSET, &data, sizeof data);
    std::memcpy(e + SQLDA_NULL_OFFSET, &ind, sizeof ind);
  }
  return 0;
}

// The position in each array selects the service, so the nullptr fillers keep the entries in their
// places.
static const HostClass requestClass = {
    "request", {nullptr, nullptr, nullptr, (HostServiceEntry)getAttr, (HostServiceEntry)setAttr}, {}};
static const HostClass storageClass = {
    "storage", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, (HostServiceEntry)sampleStorage}, {}};
static const HostClass pathClass = {"path",
                                    {},
                                    {nullptr, (HostServiceEntry)dropObj, nullptr, nullptr, nullptr, nullptr,
                                     (HostServiceEntry)createRequest, (HostServiceEntry)createPlan}};
static const HostClass planClass = {"plan", {}, {nullptr, (HostServiceEntry)dropObj}};
static const HostClass sqlRequestClass = {
    "sqlrequest",
    {},
    {nullptr, (HostServiceEntry)dropObj, nullptr, nullptr, nullptr, nullptr, (HostServiceEntry)openRequest,
     (HostServiceEntry)closeRequest, (HostServiceEntry)inputDa}};
static const HostClass cursorClass = {"cursor",
                                      {},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       (HostServiceEntry)fetchRow, nullptr, (HostServiceEntry)outputDa}};

static int32_t HUB_CALL createPath(void*, const char* serverName, HostHandle* outPath) {
  Host& h = current();
  if (int32_t st = h.enter(Svc::CreatePath)) return st;
  if (std::strcmp(serverName, "SRVR01") != 0) return HOST_NO_SERVER;
  *outPath = h.make(PATH)->handle();
  return 0;
}
static const DsqServer fakeServer = {nullptr, createPath};

Host::Obj* Host::make(int kind) {
  auto o = std::make_unique<Obj>();
  // Indexed by Kind, so the order must follow that enum.
  static const HostClass* classes[] = {&requestClass, &storageClass,    &pathClass,
                                       &planClass,    &sqlRequestClass, &cursorClass};
  o->kind = kind;
  // The counter is shared by all hosts, so nested hosts do not start again from the same numbers.
  o->id = g_nextId++;
  o->host.id = o->id;
  o->host.cls = classes[kind];
  objects.push_back(std::move(o));
  return objects.back().get();
}

// Remembers the host that was current, so a test can open a second one inside the fixture's.
Host::Host() : previous_(g_host) {
  g_host = this;
  request_ = make(REQUEST);
  storage_ = make(STORAGE);
  storageHandle = storage_->handle();
  parmList.storage = &storageHandle;
  parmList.name = "FRAMETST.PARMLIST";
  dsq_register_server(&fakeServer);
}
Host::~Host() {
  g_host = previous_;
  // Only the outermost host takes the server away. An inner one leaves it registered for the host
  // that resumes.
  if (!g_host) dsq_register_server(nullptr);
}
uint32_t Host::requestId() const { return 0x10000u | request_->id; }
HostObject* Host::request() { return &request_->host; }

int32_t Host::enter(Svc s) {
  int i = static_cast<int>(s);
  // Counts first, then compares, so failed calls count too. After failAt(Svc::Open, 2, 690) the
  // first Open passes, the second returns 690 and the third passes again. The default nth of 0
  // never matches, as the count is already 1 here.
  calls_[i]++;
  if (faults_[i].nth == calls_[i]) return faults_[i].status;
  return 0;
}

int Host::liveObjects() const {
  int n = 0;
  for (const auto& o : objects)
    if ((o->kind == PLAN || o->kind == SQLREQ || o->kind == CURSOR) && o->host.id != 0) n++;
  return n;
}

}  // namespace fake
