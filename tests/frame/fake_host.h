// fake_host.h - a scripted host for the frame's tests: objects with the
// documented service tables, call counts per service, one injectable
// failure per service call, and result rows chosen by statement text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/host.h"

namespace fake {

enum class Svc {
  GetParmList,
  SetWorkArea,
  EmitRow,
  SampleStorage,
  CreatePath,
  CreatePlan,
  CreateRequest,
  InputDa,
  Open,
  OutputDa,
  Fetch,
  Close,
  DropRequest,
  DropPlan,
  DropPath,
  Count
};

using Column = std::optional<std::string>;  // null when empty
using Row = std::vector<Column>;

struct Host {
  Host();
  ~Host();
  int calls(Svc s) const { return calls_[static_cast<int>(s)]; }
  // The nth call (from 1) of s returns status without doing its work.
  void failAt(Svc s, int nth, int32_t status) { faults_[static_cast<int>(s)] = {nth, status}; }
  // Rows a statement delivers, by its text.
  std::function<std::vector<Row>(const std::string& text)> rowsFor = [](const std::string&) {
    return std::vector<Row>{};
  };
  bool giveParmList = true;
  bool giveWorkArea = true;  // the parameter list carries the work area set
  int liveObjects() const;   // plans, requests and cursors not dropped
  std::vector<std::string> planTexts;

  uint32_t requestId() const;
  HostObject* request();

  // internals used by the service entries
  int32_t enter(Svc s);
  struct Obj;
  Obj* make(int kind);
  std::vector<std::unique_ptr<Obj>> objects;
  HostParmList parmList{};
  HostHandle storageHandle{};
  std::vector<unsigned char> workAreaStorage;
  const void* lastRow = nullptr;
  int emittedNull = 0;

 private:
  int calls_[static_cast<int>(Svc::Count)] = {};
  struct Fault {
    int nth = 0;
    int32_t status = 0;
  };
  Fault faults_[static_cast<int>(Svc::Count)] = {};
  Obj* request_ = nullptr;
  Obj* storage_ = nullptr;
  Host* previous_;  // hosts nest: an inner one serves until it ends
};

// The host the service entries reach (one test at a time).
Host& current();

}  // namespace fake
