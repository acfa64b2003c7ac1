// Prerequisite lists: the clean-up operations on plain lists, and the closures that the
// configuration pass builds from configured graphs.

#include "ManagerAccess.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Access = PluginManagerTestAccess;

std::list<CString> Ids(const std::string& commaSeparated) {
  std::list<CString> ids;
  std::stringstream in(commaSeparated);
  std::string id;
  while (std::getline(in, id, ','))
    ids.push_back(CString::FromUtf8(id));
  return ids;
}

class Prerequisites : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mManager.Ready());
    for (const wchar_t* id : {L"P1", L"P2", L"P3"})
      Access::Register(*mManager, id);
  }
  ScopedManager mManager;
};

TEST_F(Prerequisites, ListOperationsKeepFirstPositionsAndCompareExactly) {
  struct Case {
    const char* input;
    const char* dropDuplicates;
    const char* dropSelfP1;
    const char* validForP1;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"P2", "P2", "P2", "P2"},
      {"P2,P3,P2,P1,P3", "P2,P3,P1", "P2,P3,P2,P3", "P2,P3"},
      {"P1,p1,P1", "P1,p1", "p1", ""},
      {"P9,p2,P3,P2,P9", "P9,p2,P3,P2", "P9,p2,P3,P2,P9", "P3,P2"},
      {"P3,P3,P3", "P3", "P3,P3,P3", "P3"},
  };
  for (const Case& c : cases) {
    std::list<CString> list = Ids(c.input);
    Access::DropDuplicates(*mManager, list);
    EXPECT_EQ(JoinIds(list), c.dropDuplicates) << c.input;
    list = Ids(c.input);
    Access::DropSelfReferences(*mManager, list, L"P1");
    EXPECT_EQ(JoinIds(list), c.dropSelfP1) << c.input;
    list = Ids(c.input);
    Access::ValidPrerequisitePluginList(*mManager, L"P1", list);
    EXPECT_EQ(JoinIds(list), c.validForP1) << c.input;
  }
  EXPECT_EQ((*mManager).GetPluginRegistry().size(), 3u);
}

TEST_F(Prerequisites, WalkStartsWithItselfAndExtendsTheAccumulator) {
  std::list<CString> visited;
  EXPECT_EQ(JoinIds(Access::GetAllRequiredPlugins(*mManager, L"P2", visited)), "P2");
  EXPECT_EQ(JoinIds(Access::GetAllRecommendedPlugins(*mManager, L"P3", visited)), "P2,P3");
  EXPECT_EQ(JoinIds(visited), "P2,P3");
}

// One configured graph: registered ids, each id's configured required and recommended lists,
// and the resolved lists expected after start-up.
struct Graph {
  const char* name;
  const char* registered;
  const char* required;     // "P1:P2,P4;P2:P1" (ids without a list may be left out)
  const char* recommended;
  const char* expected;     // Describe() without the order
};

std::ostream& operator<<(std::ostream& out, const Graph& g) { return out << g.name; }

std::string Configuration(const Graph& graph) {
  std::map<std::string, std::string> children;
  for (const auto& [kind, spec] : {std::pair<std::string, std::string>{"required", graph.required},
                                   std::pair<std::string, std::string>{"recommended", graph.recommended}}) {
    std::stringstream in(spec);
    std::string entry;
    while (std::getline(in, entry, ';')) {
      const auto colon = entry.find(':');
      for (const CString& id : Ids(entry.substr(colon + 1)))
        children[entry.substr(0, colon)] += "<" + kind + ">" + id.ToUtf8() + "</" + kind + ">";
    }
  }
  std::string xml = "<plugins>";
  for (const CString& id : Ids(graph.registered))
    xml += "<plugin id=\"" + id.ToUtf8() + "\" active=\"yes\">" + children[id.ToUtf8()] + "</plugin>";
  return xml + "</plugins>";
}

const Graph kGraphs[] = {
    {"Chain", "P1,P2,P3,P4", "P1:P2;P2:P3;P3:P4", "",
     "P1{req=P2,P3,P4;rec=;---} P2{req=P3,P4;rec=;---} P3{req=P4;rec=;---} P4{req=;rec=;---}"},
    // The walk for P2 reads P1's list as already resolved (P2,P3,P4), not as configured (P2,P4).
    {"LaterWalksReadResolvedLists", "P1,P2,P3,P4", "P1:P2,P4;P2:P1,P3", "",
     "P1{req=P2,P3,P4;rec=;---} P2{req=P1,P3,P4;rec=;---} P3{req=;rec=;---} P4{req=;rec=;---}"},
    {"MutualRequirement", "P1,P2", "P1:P2;P2:P1", "", "P1{req=P2;rec=;---} P2{req=P1;rec=;---}"},
    {"CycleOfThree", "P1,P2,P3", "P1:P2;P2:P3;P3:P1", "",
     "P1{req=P2,P3;rec=;---} P2{req=P3,P1;rec=;---} P3{req=P1,P2;rec=;---}"},
    {"SelfUnknownCaseAndRepeatsDropped", "P1,P2", "P1:P1,P9,p2,P2,P2", "", "P1{req=P2;rec=;---} P2{req=;rec=;---}"},
    {"RequiredAndRecommendedKeptApart", "P1,P2,P3", "P2:P3", "P1:P2",
     "P1{req=;rec=P2;---} P2{req=P3;rec=;---} P3{req=;rec=;---}"},
    {"RecommendedClosure", "P1,P2,P3", "", "P1:P2;P2:P3", "P1{req=;rec=P2,P3;---} P2{req=;rec=P3;---} P3{req=;rec=;---}"},
    {"NoListsAnywhere", "P1,P2", "", "", "P1{req=;rec=;---} P2{req=;rec=;---}"},
};

class PrerequisiteGraphs : public ::testing::TestWithParam<Graph> {};

TEST_P(PrerequisiteGraphs, ResolveAfterTheConfigurationPass) {
  const TestSupport::TempFolder folder("prerequisites");
  std::string described;
  {
    ScopedManager manager;
    ASSERT_TRUE(manager.Ready());
    for (const CString& id : Ids(GetParam().registered))
      Access::Register(*manager, id);
    ASSERT_TRUE(Access::Configure(*manager, (folder / "plugins.xml").string(), Configuration(GetParam())));
    described = Describe(*manager);
  }
  const auto space = described.find(' ');
  EXPECT_EQ(described.substr(space + 1), GetParam().expected) << Configuration(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Configured, PrerequisiteGraphs, ::testing::ValuesIn(kGraphs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
