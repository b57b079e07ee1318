// Services library: mounting components, dispatch by entry name, view counts.
#include "hub/svc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The vectors need routines in their slots, but no test here calls through them; dispatch results
// are compared by address.
int32_t HUB_CALL noView(uint32_t, HostObject *) { return 0; }

const ViewVector kVectorA = {23, 130, 0, 0, noView, 0, noView, 0, 0, noView, 0, 0, nullptr, 0, 0, {}};
// The contents equal those of kVectorA; only the address tells which entry a dispatch chose.
const ViewVector kVectorB = {23, 130, 0, 0, noView, 0, noView, 0, 0, noView, 0, 0, nullptr, 0, 0, {}};

// A record as a deliverable declares it.
struct TestComponent {
  // The zero fill ends the entry names, because the constructor copies them without their NUL.
  ComponentEntry entries[2] = {};
  ComponentRecord rec = {};

  // The count is given apart from the names, so a record can claim no entries although its array
  // is filled.
  TestComponent(const char *name, int32_t count, const char *entry0, const char *entry1 = "") {
    std::strncpy(rec.name, name, sizeof rec.name);
    std::memcpy(entries[0].name, entry0, std::strlen(entry0));  // may fill all 36 bytes
    entries[0].vector = &kVectorA;
    std::memcpy(entries[1].name, entry1, std::strlen(entry1));
    entries[1].vector = &kVectorB;
    // The record points into its own object, so a copy of a TestComponent would still refer to the
    // entries of the one it was copied from.
    rec.entries = entries;
    rec.entryCount = count;
    rec.dispatch = svc_component_dispatch;
  }
};

TEST(Svc, MountRefusesRecordsWithoutEntries) {
  EXPECT_NE(svc_component_mount(nullptr, 0), 0);
  static TestComponent none("SVCNONE", 0, "SVCNONE");
  EXPECT_NE(svc_component_mount(&none.rec, 0), 0);
  EXPECT_EQ(svc_find_component("SVCNONE"), nullptr) << "a refused record is not mounted";
}

TEST(Svc, MountedComponentIsFoundByNameAndTheLatestMountWins) {
  // Mounting keeps the record's address, as the lookups below show, so the components are static
  // and outlive the test.
  static TestComponent first("SVCFIND", 1, "SVCFIND"), second("SVCFIND", 1, "SVCFIND"), other("SVCOTHER", 1, "X");
  ASSERT_EQ(svc_component_mount(&first.rec, 0), 0);
  ASSERT_EQ(svc_component_mount(&other.rec, 0), 0);
  EXPECT_EQ(svc_find_component("SVCFIND"), &first.rec);
  ASSERT_EQ(svc_component_mount(&second.rec, 0), 0);
  EXPECT_EQ(svc_find_component("SVCFIND"), &second.rec);
  EXPECT_EQ(svc_find_component("SVCOTHER"), &other.rec);
  // One name is a letter short of SVCFIND and the next a letter too long: both miss, because whole
  // names are compared.
  EXPECT_EQ(svc_find_component("SVCFI"), nullptr);
  EXPECT_EQ(svc_find_component("SVCFINDX"), nullptr);
  EXPECT_EQ(svc_find_component("NEVERMOUNTED"), nullptr);
  EXPECT_EQ(svc_find_component(nullptr), nullptr);
}

TEST(Svc, DispatchFindsTheEntryByItsFullName) {
  // 26 letters and 10 digits make 36 characters; the constructor copies just those, so dispatch
  // must stop comparing at the field's width.
  const char full36[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // fills the field, no NUL
  static TestComponent two("SVCDISP", 2, "ENQMERGE", full36);
  ASSERT_EQ(svc_component_mount(&two.rec, 0), 0);
  const ComponentRecord *rec = svc_find_component("SVCDISP");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->dispatch(rec, "ENQMERGE"), &kVectorA);
  EXPECT_EQ(rec->dispatch(rec, full36), &kVectorB);
  EXPECT_EQ(rec->dispatch(rec, "ENQ"), nullptr);
  EXPECT_EQ(rec->dispatch(rec, "ENQMERGEX"), nullptr);
  EXPECT_EQ(rec->dispatch(rec, "PLEXCFSV"), nullptr);
  EXPECT_EQ(rec->dispatch(rec, nullptr), nullptr);
  EXPECT_EQ(svc_component_dispatch(nullptr, "ENQMERGE"), nullptr);

  // rec is the address of two.rec itself, so the change counts at once, without another mount.
  two.rec.entryCount = 1;  // entries beyond the count are not looked at
  EXPECT_EQ(rec->dispatch(rec, full36), nullptr);
}

TEST(Svc, OpenViewsCountOpensLessCloses) {
  int32_t base = svc_open_views();
  // The counts below are absolute, so the test stops here if an earlier test in the process left a
  // view open.
  ASSERT_EQ(base, 0);
  // The refused close must also leave the count at 0 and not take it to -1.
  EXPECT_EQ(svc_view_close(), HOST_BAD_STATE) << "a close without an open";
  EXPECT_EQ(svc_open_views(), 0);
  EXPECT_EQ(svc_view_open(), 0);
  EXPECT_EQ(svc_view_open(), 0);
  EXPECT_EQ(svc_open_views(), 2);
  EXPECT_EQ(svc_view_close(), 0);
  EXPECT_EQ(svc_open_views(), 1);
  EXPECT_EQ(svc_view_close(), 0);
  EXPECT_EQ(svc_open_views(), 0);
}

}  // namespace
