// plexviews_test.cpp - the six summary deliverables, loaded and mounted as
// the data server does it, driven through their view vectors by the
// scripted host: what the data server cannot show from outside (a second
// pass on one work area, the objects alive between calls).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_host.h"
#include "hub/svc.h"

using fake::Svc;

namespace {

struct ViewCase {
  const char *unit;
  int columns;  // of the source statement
  bool wlm;     // PLEXWLMV: its own node statement
};
const ViewCase kViews[] = {
    {"PLEXCFSV", 5, false}, {"PLEXGRSV", 5, false}, {"PLEXENQV", 5, false},
    {"PLEXDASV", 5, false}, {"PLEXXCFV", 4, false}, {"PLEXWLMV", 8, true},
};

const ViewVector *mount(const char *unit) {
  std::string path = std::string(PLEX_VIEWS_DIR) + "/lib" + unit + ".so";
  void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept loaded, as the data server does
  if (!lib) return nullptr;
  auto entry = reinterpret_cast<int32_t (*)()>(dlsym(lib, "cnt1entd"));
  if (!entry || entry() != 0) return nullptr;
  const ComponentRecord *rec = svc_find_component(unit);
  return rec ? rec->dispatch(rec, unit) : nullptr;
}

// Two PlexHubs; each source statement answers one row with only ORIGINNODE
// given, so the other fields keep their reset values.
void script(fake::Host &host, int columns) {
  host.rowsFor = [columns](const std::string &text) {
    if (text.find("Q9SRV.INODESTS") != std::string::npos)
      return std::vector<fake::Row>{{std::string("HUBA:NODE"), std::string("GATEA")},
                                    {std::string("HUBB:NODE"), std::string("GATEB")}};
    fake::Row row(static_cast<size_t>(columns));
    row[0] = text.find("GATEA") != std::string::npos ? "PLEXA:SYS1" : "PLEXB:SYS2";
    return std::vector<fake::Row>{row};
  };
}

class PlexViews : public ::testing::TestWithParam<ViewCase> {};

// The data server may call process again after end of data: a new pass from
// the top of the node list, with the previous pass's node request released.
TEST_P(PlexViews, ANewPassAfterEndOfDataStartsAtTheFirstPlexHub) {
  const ViewCase &v = GetParam();
  const ViewVector *vec = mount(v.unit);
  ASSERT_NE(vec, nullptr) << dlerror();
  fake::Host host;
  script(host, v.columns);
  const uint32_t id = host.requestId();
  HostObject *req = host.request();

  ASSERT_EQ(vec->create(id, req), VIEW_OK);
  std::vector<std::string> plxnames;
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_EQ(vec->process(id, req), VIEW_OK);
    plxnames.push_back(std::string(static_cast<const char *>(host.lastRow), 8));
    EXPECT_EQ(host.liveObjects(), 3) << "only the node statement's plan, request and cursor";
    ASSERT_EQ(vec->process(id, req), VIEW_OK);
    plxnames.push_back(std::string(static_cast<const char *>(host.lastRow), 8));
    EXPECT_EQ(vec->process(id, req), VIEW_END_OF_DATA);
    EXPECT_EQ(host.emittedNull, pass + 1);
    EXPECT_EQ(host.liveObjects(), 3);  // end of data leaves the node request open
  }
  EXPECT_EQ(plxnames, (std::vector<std::string>{"PLEXA   ", "PLEXB   ", "PLEXA   ", "PLEXB   "}));
  EXPECT_EQ(host.calls(Svc::CreatePlan), 2 * 3);
  EXPECT_EQ(host.planTexts[3].find(v.wlm ? "SELECT   INODESTS.NODE," : "SELECT    INODESTS.NODE ,"), 0u);

  EXPECT_EQ(vec->terminate(id, req), VIEW_OK);
  EXPECT_EQ(host.liveObjects(), 0);
  EXPECT_EQ(host.calls(Svc::DropPath), 1);
}

// A source row with the wrong column count skips that PlexHub: nothing of
// it is copied and its request is released.
TEST_P(PlexViews, ASourceRowWithTheWrongColumnCountSkipsThePlexHub) {
  const ViewCase &v = GetParam();
  const ViewVector *vec = mount(v.unit);
  ASSERT_NE(vec, nullptr) << dlerror();
  fake::Host host;
  script(host, v.columns);
  auto good = host.rowsFor;
  host.rowsFor = [good, &v](const std::string &text) {
    std::vector<fake::Row> rows = good(text);
    if (text.find("GATEA") != std::string::npos) rows[0].resize(static_cast<size_t>(v.columns + 1));
    return rows;
  };
  const uint32_t id = host.requestId();
  HostObject *req = host.request();
  ASSERT_EQ(vec->create(id, req), VIEW_OK);
  ASSERT_EQ(vec->process(id, req), VIEW_OK);
  EXPECT_EQ(std::string(static_cast<const char *>(host.lastRow), 8), "PLEXB   ");
  EXPECT_EQ(vec->process(id, req), VIEW_END_OF_DATA);
  EXPECT_EQ(vec->terminate(id, req), VIEW_OK);
  EXPECT_EQ(host.liveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllSix, PlexViews, ::testing::ValuesIn(kViews),
                         [](const testing::TestParamInfo<ViewCase> &p) { return std::string(p.param.unit); });

}  // namespace
