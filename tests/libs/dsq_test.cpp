// Request libraries: the registered server's context and path creation.
#include "hub/dsq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// A server that answers "SRVR01" only and remembers what it was asked.
struct FakeServer {
  int calls = 0;
  void *lastContext = nullptr;
  std::string lastName;
  // The path object lives inside the fake, so a handle made by fakeCreatePath is good only while
  // that FakeServer exists; tests recognise it by its address.
  HostObject path{7, 0, nullptr};
};

int32_t HUB_CALL fakeCreatePath(void *context, const char *serverName, HostHandle *outPath) {
  FakeServer *server = static_cast<FakeServer *>(context);
  // The call is recorded before the name is judged, so a refused name still shows in calls and
  // lastName.
  ++server->calls;
  server->lastContext = context;
  server->lastName = serverName;
  // This returns before outPath is written, so a refused name leaves the caller's handle as it
  // was.
  if (std::strcmp(serverName, "SRVR01") != 0) return HOST_NO_SERVER;
  outPath->id = 0x10007;
  outPath->obj = &server->path;
  return HOST_OK;
}

class Dsq : public ::testing::Test {
 protected:
  // The registration outlasts a test body, while reg_ and fake_ die with the fixture. Without this
  // reset the next test on this thread would start with a dangling server.
  void TearDown() override { dsq_register_server(nullptr); }
  void registerFake() { dsq_register_server(&reg_); }
  FakeServer fake_;
  DsqServer reg_{&fake_, fakeCreatePath};
};

TEST_F(Dsq, WithoutServerThereIsNoContextAndNoPath) {
  EXPECT_EQ(dsq_registered_server(), nullptr);
  EXPECT_EQ(dsq_path_context(), nullptr);
  HostHandle path{99, nullptr};
  EXPECT_EQ(dsq_create_path("SRVR01", nullptr, &path), HOST_NO_SERVER);
  EXPECT_EQ(path.id, 99u) << "the handle is left alone";
}

TEST_F(Dsq, RegisteredServerMakesThePathWithTheCallersContext) {
  registerFake();
  ASSERT_EQ(dsq_path_context(), &fake_);
  HostHandle path{0, nullptr};
  EXPECT_EQ(dsq_create_path("SRVR01", dsq_path_context(), &path), HOST_OK);
  EXPECT_EQ(path.id, 0x10007u);
  EXPECT_EQ(path.obj, &fake_.path);
  EXPECT_EQ(fake_.lastName, "SRVR01");
  EXPECT_EQ(fake_.lastContext, &fake_);
}

TEST_F(Dsq, ServerDecidesTheNamesAndItsStatusIsReturned) {
  registerFake();
  HostHandle path{0, nullptr};
  EXPECT_EQ(dsq_create_path("SRVR02", dsq_path_context(), &path), HOST_NO_SERVER);
  // One call for a refused name shows that the library passes names on and leaves the decision to
  // the server.
  EXPECT_EQ(fake_.calls, 1);
  EXPECT_EQ(fake_.lastName, "SRVR02");
  EXPECT_EQ(path.obj, nullptr);
}

TEST_F(Dsq, MissingArgumentsNeverReachTheServer) {
  registerFake();
  HostHandle path{0, nullptr};
  EXPECT_EQ(dsq_create_path("SRVR01", dsq_path_context(), nullptr), HOST_NO_SERVER);
  EXPECT_EQ(dsq_create_path(nullptr, dsq_path_context(), &path), HOST_NO_SERVER);
  EXPECT_EQ(fake_.calls, 0);
  // The context passed below is not null, so the refusal can come only from the missing routine.
  DsqServer noRoutine{&fake_, nullptr};
  dsq_register_server(&noRoutine);
  EXPECT_EQ(dsq_create_path("SRVR01", &fake_, &path), HOST_NO_SERVER);
}

TEST_F(Dsq, UnregisteringAndRegisteringAgainReplacesTheServer) {
  registerFake();
  ASSERT_EQ(dsq_registered_server(), &reg_);
  FakeServer second;
  DsqServer reg{&second, fakeCreatePath};
  dsq_register_server(&reg);
  EXPECT_EQ(dsq_path_context(), &second);
  dsq_register_server(nullptr);
  EXPECT_EQ(dsq_path_context(), nullptr);
  HostHandle path{0, nullptr};
  // The old context is passed on purpose: a context without a registration must not reach the
  // server behind it.
  EXPECT_EQ(dsq_create_path("SRVR01", &second, &path), HOST_NO_SERVER);
  EXPECT_EQ(second.calls, 0);
}

// Each thread sees only its own registration: a query on one thread never
// reaches the server another thread registered.
TEST_F(Dsq, RegistrationIsPerThread) {
  registerFake();
  // Both start non-null, so the null checks after the join prove that the thread really looked.
  const DsqServer *seen = &reg_;
  void *context = &fake_;
  std::thread other([&] {
    seen = dsq_registered_server();
    context = dsq_path_context();
    FakeServer mine;
    DsqServer reg{&mine, fakeCreatePath};
    dsq_register_server(&reg);
    HostHandle path{0, nullptr};
    dsq_create_path("SRVR01", dsq_path_context(), &path);
    // The registration points at locals of this thread's function, so it is removed before they go
    // out of scope.
    dsq_register_server(nullptr);
  });
  other.join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(dsq_registered_server(), &reg_) << "the other thread's registration and removal stay its own";
  EXPECT_EQ(fake_.calls, 0);
}

}  // namespace
