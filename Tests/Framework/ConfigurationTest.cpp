// The configuration pass over "plugins.xml": plug-in order, permissions and prerequisite lists
// for a registry filled by hand.

#include "ManagerTestAccess.h"
#include "ScopedManager.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks how a plugins.xml text changes a registry filled by hand. Each row of kCases holds the
// ids to register, the file's text and the one-line summary expected afterwards. The parameterized
// test registers the ids, runs the configuration on the text and compares what Describe gives with
// that summary, so a new rule needs only a new row.
struct ConfigurationCase {
  const char* name;
  // Split at commas alone, so a space after a comma would become part of the next id.
  const char* registered;
  const char* xml;
  // The resulting order, then a group per plug-in with its required and recommended ids and three
  // permission places: r for canreboot, x for canexitapp, s for canshutdown, a dash where not
  // granted. With only canexitapp="yes" the group ends in -x-.
  const char* expected;  // Describe()
};

// GoogleTest finds this by the argument's type and prints the case name in a failure, not the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const ConfigurationCase& c) { return out << c.name; }

// In the first row the file lists P3, P1, P3, P9, P2: the second P3 is a repeat and P9 is not
// registered, which leaves P3,P1,P2.
const ConfigurationCase kCases[] = {
    {"OrderDropsUnknownIdsAndRepeats", "P1,P2,P3",
     R"(<plugins><plugin id="P3"/><plugin id="P1"/><plugin id="P3"/><plugin id="P9"/><plugin id="P2"/></plugins>)",
     "order=P3,P1,P2 P1{req=;rec=;---} P2{req=;rec=;---} P3{req=;rec=;---}"},
    {"OrderIsTheFilesNotTheRegistrys", "P1,P2", R"(<plugins><plugin id="P2"/><plugin id="P1"/></plugins>)",
     "order=P2,P1 P1{req=;rec=;---} P2{req=;rec=;---}"},
    {"OrderComparesIdsExactly", "P1,P2", R"(<plugins><plugin id="p2"/><plugin id="P1"/><plugin/><g><plugin id="P2"/></g></plugins>)",
     "order=P1,P2 P1{req=;rec=;---} P2{req=;rec=;---}"},
    {"MissingEntriesFollowInRegistryOrder", "P1,P2,P3", R"(<plugins><plugin id="P2"/></plugins>)",
     "order=P2,P1,P3 P1{req=;rec=;---} P2{req=;rec=;---} P3{req=;rec=;---}"},
    {"PermissionsOnlyForExactlyYes", "P1,P2,P3,P4",
     R"(<plugins><plugin id="P1" canreboot="yes" canexitapp="yes" canshutdown="yes"/>)"
     R"(<plugin id="P2" canreboot="Yes" canexitapp="YES" canshutdown="true"/>)"
     R"(<plugin id="P3" canreboot=" yes" canexitapp="1" canshutdown=""/><plugin id="P4" canexitapp="yes"/></plugins>)",
     "order=P1,P2,P3,P4 P1{req=;rec=;rxs} P2{req=;rec=;---} P3{req=;rec=;---} P4{req=;rec=;-x-}"},
    {"LastEntryWithTheAttributeDecides", "P1,P2",
     R"(<plugins><plugin id="P1" canshutdown="yes"/><plugin id="P1"/>)"
     R"(<plugin id="P2" canshutdown="yes"/><plugin id="P2" canshutdown="no"/></plugins>)",
     "order=P1,P2 P1{req=;rec=;--s} P2{req=;rec=;---}"},
    // Permissions need the exact id; the lists take entries whose id differs only in case.
    {"OtherCaseGivesListsButNoPermissions", "P1,P2,P3",
     R"(<plugins><plugin id="P1"/><plugin id="p1" canreboot="yes"><required>P2</required><recommended>P3</recommended></plugin>)"
     R"(<plugin id="P2"/><plugin id="P3"/></plugins>)",
     "order=P1,P2,P3 P1{req=P2;rec=P3;---} P2{req=;rec=;---} P3{req=;rec=;---}"},
    {"ListTextsMustLeadAndStayAsWritten", "P1,P2,P3",
     R"(<plugins><plugin id="P1"><required><!-- old -->P2</required><required> P3 </required>)"
     R"(<recommended>P2<!-- c --></recommended><recommended><![CDATA[P3]]></recommended></plugin><plugin id="P2"/><plugin id="P3"/></plugins>)",
     "order=P1,P2,P3 P1{req=;rec=P2,P3;---} P2{req=;rec=;---} P3{req=;rec=;---}"},
    {"ListsAtAnyDepthBelowTheEntry", "P1,P2,P3",
     R"(<plugins><plugin id="P1"><group><required>P3</required></group><required>P2</required></plugin>)"
     R"(<plugin id="P2"/><plugin id="P3"/></plugins>)",
     "order=P1,P2,P3 P1{req=P3,P2;rec=;---} P2{req=;rec=;---} P3{req=;rec=;---}"},
    {"EntriesAnywhereInTheFile", "P1,P2",
     R"(<config><section><plugin id="P2" canreboot="yes"/></section><plugin id="P1"><deeper><required>P2</required></deeper></plugin></config>)",
     "order=P2,P1 P1{req=P2;rec=;---} P2{req=;rec=;r--}"},
};

class Configuration : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(Configuration, GivesOrderPermissionsAndLists) {
  // Declared before the manager's block, so the folder outlives the manager.
  const TestSupport::TempFolder folder("configuration");
  std::string described;
  {
    ScopedManager manager;
    ASSERT_TRUE(manager.Ready());
    std::stringstream ids(GetParam().registered);
    std::string id;
    // The registry must be full before Configure, since ids it doesn't hold are dropped from the
    // order.
    while (std::getline(ids, id, ','))
      ManagerTestAccess::Register(*manager, CString::FromUtf8(id));
    ASSERT_TRUE(ManagerTestAccess::Configure(*manager, (folder / "plugins.xml").string(), GetParam().xml));
    // Taken as a string while the manager still exists; the comparison runs after its end.
    described = Describe(*manager);
  }
  EXPECT_EQ(described, GetParam().expected);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Files, Configuration, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
