// Prerequisite lists: the clean-up operations on plain lists, and the closures that the
// configuration pass builds from configured graphs.

#include "ManagerTestAccess.h"
#include "ScopedManager.h"
#include "TestSupport/Strings.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace {

using Access = ManagerTestAccess;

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

// The closure pass as it was first written, on plain strings: every id the walk reads is looked
// up in the list built so far, and each result is stored before the next walk. Too slow for a
// large registry, but plainly right, so the pass must give exactly its lists on small graphs.
using Lists = std::map<std::string, std::vector<std::string>>;

void ReferenceWalk(const Lists& lists, const std::string& id, std::vector<std::string>& visited) {
  visited.push_back(id);
  const std::vector<std::string> direct = lists.at(id);
  for (const std::string& next : direct) {
    if (std::find(visited.begin(), visited.end(), next) == visited.end())
      ReferenceWalk(lists, next, visited);
  }
}

// Configured lists of registered ids in, resolved lists out.
Lists ReferenceClosure(Lists lists) {
  for (auto& entry : lists) {
    std::vector<std::string> valid;
    for (const std::string& id : entry.second) {
      if (id != entry.first && lists.count(id) != 0 && std::find(valid.begin(), valid.end(), id) == valid.end())
        valid.push_back(id);
    }
    entry.second = valid;
  }
  for (auto& entry : lists) {
    std::vector<std::string> visited;
    ReferenceWalk(lists, entry.first, visited);
    entry.second.assign(visited.begin() + 1, visited.end());
  }
  return lists;
}

std::string Join(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids)
    out += (out.empty() ? "" : ",") + id;
  return out;
}

// What the configuration pass makes of configured lists (ids as keys; every key registered),
// in Describe()'s form without the order, and what the reference makes of them.
std::string Resolved(const Lists& required, const Lists& recommended) {
  std::string xml = "<plugins>";
  for (const auto& entry : required) {
    xml += "<plugin id=\"" + entry.first + "\" active=\"yes\">";
    for (const std::string& id : entry.second)
      xml += "<required>" + id + "</required>";
    for (const std::string& id : recommended.at(entry.first))
      xml += "<recommended>" + id + "</recommended>";
    xml += "</plugin>";
  }
  xml += "</plugins>";
  const TestSupport::TempFolder folder("prerequisites");
  std::string described = "not configured";
  {
    ScopedManager manager;
    if (manager.Ready()) {
      for (const auto& entry : required)
        Access::Register(*manager, CString::FromUtf8(entry.first));
      if (Access::Configure(*manager, (folder / "plugins.xml").string(), xml))
        described = Describe(*manager);
    }
  }
  return described.substr(described.find(' ') + 1);
}

std::string Expected(const Lists& required, const Lists& recommended) {
  const Lists req = ReferenceClosure(required), rec = ReferenceClosure(recommended);
  std::string out;
  for (const auto& entry : req)
    out += (out.empty() ? "" : " ") + entry.first + "{req=" + Join(entry.second) + ";rec=" + Join(rec.at(entry.first)) +
           ";---}";
  return out;
}

std::string Id(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "P%02d", i);
  return id;
}

// n plug-ins P00.. whose list is edges(i, n) (indices; the registry walks them in index order).
Lists Shape(int n, const std::function<std::vector<int>(int, int)>& edges) {
  Lists lists;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string>& list = lists[Id(i)];
    for (int j : edges(i, n))
      list.push_back(Id(j));
  }
  return lists;
}

struct ShapeCase {
  const char* name;
  int n;
  std::function<std::vector<int>(int, int)> required, recommended;
};

std::vector<int> Forward(int i, int n) { return i + 1 < n ? std::vector<int>{i + 1} : std::vector<int>{}; }
std::vector<int> Backward(int i, int) { return i > 0 ? std::vector<int>{i - 1} : std::vector<int>{}; }
std::vector<int> CycleForward(int i, int n) { return {(i + 1) % n}; }
std::vector<int> CycleBackward(int i, int n) { return {(i + n - 1) % n}; }
std::vector<int> None(int, int) { return {}; }

// Long chains and cycles in both directions against the registry's order (the walks through
// resolved lists are where the pass takes its short cuts), and shapes that mix both.
const ShapeCase kShapes[] = {
    {"ChainAlongTheOrder", 60, Forward, None},
    {"ChainAgainstTheOrder", 60, Backward, None},
    {"CycleAlongTheOrder", 60, CycleForward, CycleBackward},
    {"CycleAgainstTheOrder", 60, CycleBackward, CycleForward},
    {"CycleWithChords", 40, [](int i, int n) { return std::vector<int>{(i + 7) % n, (i + 1) % n, (i * 3) % n}; },
     [](int i, int n) { return std::vector<int>{(i + n - 5) % n, (i + 2) % n}; }},
    {"TwoCyclesJoined", 40,
     [](int i, int n) {
       const int half = n / 2;
       std::vector<int> next{i < half ? (i + 1) % half : half + (i - half + 1) % (n - half)};
       if (i == 3)
         next.push_back(half + 5);
       return next;
     },
     [](int i, int n) { return i % 2 ? std::vector<int>{(i + 2) % n, (i + n - 1) % n} : std::vector<int>{}; }},
    {"EveryEarlierOneReversed", 30,
     [](int i, int) {
       std::vector<int> next;
       for (int j = i - 1; j >= 0; --j)
         next.push_back(j);
       return next;
     },
     [](int i, int n) {
       std::vector<int> next;
       for (int j = i + 1; j < n; j += 2)
         next.push_back(j);
       return next;
     }},
    {"DiamondsIntoAChain", 40,
     [](int i, int n) {
       if (i % 4 == 0)
         return std::vector<int>{std::min(i + 2, n - 1), std::min(i + 1, n - 1)};
       return std::vector<int>{std::min(i + 4 - i % 4, n - 1)};
     },
     Backward},
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c) { return out << c.name; }

class LongPrerequisiteShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LongPrerequisiteShapes, ResolveAsTheReferenceWalkDoes) {
  const Lists required = Shape(GetParam().n, GetParam().required);
  const Lists recommended = Shape(GetParam().n, GetParam().recommended);
  EXPECT_EQ(Resolved(required, recommended), Expected(required, recommended));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LongPrerequisiteShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Random graphs of up to a dozen plug-ins, with self references, unknown ids and repeats among
// the entries; a failure names the seed of its graph.
TEST(RandomPrerequisiteGraphs, ResolveAsTheReferenceWalkDoes) {
  for (unsigned seed = 1; seed <= 300 && !::testing::Test::HasFailure(); ++seed) {
    std::mt19937 random(seed);
    const int n = 1 + static_cast<int>(random() % 12);
    const unsigned density = 5 + random() % 40;
    const auto edges = [&](int, int count) {
      std::vector<int> next;
      for (int j = 0; j < count + 1; ++j) {
        if (random() % 100 < density)
          next.push_back(j);  // j == count names an id that is not registered
      }
      std::shuffle(next.begin(), next.end(), random);
      if (!next.empty() && random() % 4 == 0)
        next.push_back(next.front());
      return next;
    };
    const Lists required = Shape(n, edges), recommended = Shape(n, edges);
    EXPECT_EQ(Resolved(required, recommended), Expected(required, recommended)) << "seed " << seed;
  }
}

}  // namespace
