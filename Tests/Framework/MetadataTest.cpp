// The plug-in record: defaults, library names, caption rule, copies.

#include "PluginMetadata.h"
#include "TestSupport/Strings.h"

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <vector>

// The private setters are reached by the framework's loader, a friend of the record. This
// executable stands in for it with a class of the same name; the library's own PluginLoader is
// hidden inside libPluginFramework.so, so the two never meet.
class PluginLoader {
public:
  static int AddDLL(PluginMetadata& record, const CString& name) { return record.AddDLL(name); }
  static void SetRequired(PluginMetadata& record, const std::list<CString>& ids) { record.SetRequiredPlugins(ids); }
  static void SetRecommended(PluginMetadata& record, const std::list<CString>& ids) { record.SetRecommendedPlugins(ids); }
  // Hands the setter the record's own list, so source and target can be the same object. A setter
  // that cleared its list before copying would lose the ids.
  static void SetRequiredToOwn(PluginMetadata& record) { record.SetRequiredPlugins(record.mRequiredPlugins); }
  static void SetRecommendedToOwn(PluginMetadata& record) { record.SetRecommendedPlugins(record.mRecommendedPlugins); }
  // Gives these fields values other than their defaults, so that a copy which forgot one can be
  // told apart.
  static void SetAll(PluginMetadata& record) {
    record.SetDescription(L"description");
    record.SetForceLoad(true);
    record.SetStayLoaded(true);
    record.SetCanRestart(true);
    record.SetCanExitApp(true);
    record.SetCanShutdown(true);
    record.mbShowCaptionTextOnlyFirstPage = true;
  }
  static void SetID(PluginMetadata& record, const CString& id) { record.SetID(id); }
};

namespace {

// A made-up handle that is compared but not passed to the system, so it needs no icon behind it
// and no clean-up.
HICON FakeIcon() { return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x1234)); }

// Keeps the set's own order, so comparing the result with a vector checks the sorting too.
std::vector<CString> Names(const std::set<CString>& names) { return {names.begin(), names.end()}; }

// The id is left to the callers, because it is "UNKNOWN" for a default record and the given id
// otherwise.
void ExpectDefaults(const PluginMetadata& record) {
  EXPECT_TRUE(record.GetName().IsEmpty());
  EXPECT_EQ(record.GetIcon(), nullptr);
  EXPECT_FALSE(record.IsForceLoad());
  EXPECT_FALSE(record.IsStayLoaded());
  EXPECT_TRUE(record.GetCaptionText().IsEmpty());
  EXPECT_TRUE(record.GetDescription().IsEmpty());
  EXPECT_FALSE(record.CanRestart());
  EXPECT_FALSE(record.CanExitApp());
  EXPECT_FALSE(record.CanShutdown());
  EXPECT_FALSE(record.IsShowCaptionTextOnlyFirstPage());
  EXPECT_TRUE(record.GetDLLNames().empty());
  EXPECT_TRUE(record.GetRecommendedPlugins().empty());
  EXPECT_TRUE(record.GetRequiredPlugins().empty());
}

TEST(PluginMetadata, DefaultRecordIsUnknownAndEmpty) {
  PluginMetadata record;
  EXPECT_EQ(record.GetID(), CString(L"UNKNOWN"));
  ExpectDefaults(record);
}

TEST(PluginMetadata, IdConstructorKeepsTheIdAndDefaults) {
  PluginMetadata record(CString(L"com.example.Tool"));
  EXPECT_EQ(record.GetID(), CString(L"com.example.Tool"));
  ExpectDefaults(record);
  PluginLoader::SetID(record, L"other");
  EXPECT_EQ(record.GetID(), CString(L"other"));
}

struct AddDLLCase {
  const char* title;
  std::vector<const wchar_t*> added;
  // What AddDLL returns after each add: the number of distinct names so far. Adding a.dll, b.dll
  // and a.dll again gives 1, 2, 2.
  std::vector<int> results;
  std::vector<const wchar_t*> names;  // GetDLLNames, in order
};

void PrintTo(const AddDLLCase& c, std::ostream* out) { *out << c.title; }

class AddDLL : public ::testing::TestWithParam<AddDLLCase> {};

TEST_P(AddDLL, CountsDistinctNamesInOrdinalOrder) {
  const AddDLLCase& c = GetParam();
  PluginMetadata record(L"id");
  std::vector<int> results;
  for (const wchar_t* name : c.added)
    results.push_back(PluginLoader::AddDLL(record, name));
  EXPECT_EQ(results, c.results);
  std::vector<CString> expected(c.names.begin(), c.names.end());
  EXPECT_EQ(Names(record.GetDLLNames()), expected);
}

// Ordinal order goes by character code: 'Z' (0x5A), 'a' (0x61), 'z' (0x7A) gives Zeta.so,
// alpha.so, zeta.so. Names that differ in case are two entries, and an empty name is accepted and
// counted once.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddDLL,
    ::testing::Values(AddDLLCase{"duplicate", {L"a.dll", L"b.dll", L"a.dll"}, {1, 2, 2}, {L"a.dll", L"b.dll"}},
                      AddDLLCase{"case", {L"a.dll", L"A.dll"}, {1, 2}, {L"A.dll", L"a.dll"}},
                      AddDLLCase{"sorted", {L"zeta.so", L"alpha.so", L"Zeta.so"}, {1, 2, 3},
                                 {L"Zeta.so", L"alpha.so", L"zeta.so"}},
                      AddDLLCase{"empty name", {L"", L""}, {1, 1}, {L""}}),
    [](const ::testing::TestParamInfo<AddDLLCase>& info) {
      // GoogleTest allows letters, digits and underscores in these names, so "empty name" becomes
      // "empty_name".
      std::string name = info.param.title;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(PluginMetadata, EmptyCaptionKeepsTheCaptionButEmptyNameEmptiesTheName) {
  PluginMetadata record(L"id");
  record.SetCaptionText(L"Caption");
  // An empty text is ignored, so this setter cannot clear a caption once it is set. SetName has no
  // such rule.
  record.SetCaptionText(L"");
  EXPECT_EQ(record.GetCaptionText(), CString(L"Caption"));
  record.SetCaptionText(L"Other");
  EXPECT_EQ(record.GetCaptionText(), CString(L"Other"));

  record.SetName(L"Name");
  record.SetName(L"");
  EXPECT_TRUE(record.GetName().IsEmpty());
}

TEST(PluginMetadata, SettingAListToItselfKeepsIt) {
  PluginMetadata record(L"id");
  // The repeated "b" also shows that the record stores a list as given, with its order and
  // repeats; it does no clean-up of its own.
  const std::list<CString> required{L"b", L"a", L"b"};
  const std::list<CString> recommended{L"x", L"y"};
  PluginLoader::SetRequired(record, required);
  PluginLoader::SetRecommended(record, recommended);
  PluginLoader::SetRequiredToOwn(record);
  PluginLoader::SetRecommendedToOwn(record);
  EXPECT_EQ(record.GetRequiredPlugins(), required);
  EXPECT_EQ(record.GetRecommendedPlugins(), recommended);
}

// Fills the record with non-default values for ExpectSameRecord to compare. b.so is added before
// a.so, so the order of adding differs from the sorted one.
PluginMetadata FilledRecord() {
  PluginMetadata record(L"com.example.Full");
  record.SetName(L"Full");
  record.SetIcon(FakeIcon());
  record.SetCaptionText(L"Caption");
  PluginLoader::SetAll(record);
  PluginLoader::AddDLL(record, L"b.so");
  PluginLoader::AddDLL(record, L"a.so");
  PluginLoader::SetRequired(record, {L"req1", L"req2"});
  PluginLoader::SetRecommended(record, {L"rec1"});
  return record;
}

// Compares through the public getters. A new field has to be added here and to FilledRecord, or a
// copy that loses it goes unnoticed.
void ExpectSameRecord(const PluginMetadata& a, const PluginMetadata& b) {
  EXPECT_EQ(a.GetID(), b.GetID());
  EXPECT_EQ(a.GetName(), b.GetName());
  EXPECT_EQ(a.GetIcon(), b.GetIcon());
  EXPECT_EQ(a.IsForceLoad(), b.IsForceLoad());
  EXPECT_EQ(a.IsStayLoaded(), b.IsStayLoaded());
  EXPECT_EQ(a.GetCaptionText(), b.GetCaptionText());
  EXPECT_EQ(a.GetDescription(), b.GetDescription());
  EXPECT_EQ(a.CanRestart(), b.CanRestart());
  EXPECT_EQ(a.CanExitApp(), b.CanExitApp());
  EXPECT_EQ(a.CanShutdown(), b.CanShutdown());
  EXPECT_EQ(a.IsShowCaptionTextOnlyFirstPage(), b.IsShowCaptionTextOnlyFirstPage());
  EXPECT_EQ(a.GetDLLNames(), b.GetDLLNames());
  EXPECT_EQ(a.GetRequiredPlugins(), b.GetRequiredPlugins());
  EXPECT_EQ(a.GetRecommendedPlugins(), b.GetRecommendedPlugins());
}

TEST(PluginMetadata, CopiesAreDeepAndShareTheIcon) {
  const PluginMetadata original = FilledRecord();
  // Guards the comparison below: if these flags were still at their defaults, a copy that dropped
  // them would pass.
  ASSERT_TRUE(original.IsForceLoad() && original.CanShutdown() && original.IsShowCaptionTextOnlyFirstPage());

  PluginMetadata constructed(original);
  PluginMetadata assigned;
  // Keeps what the assignment returns, to check that it is a reference to the left-hand side and
  // not a temporary.
  PluginMetadata& result = (assigned = original);
  EXPECT_EQ(&result, &assigned);
  // A copy is compared first and changed afterwards. The second comparison runs after the first
  // copy's changes, so storage shared with the original would show there or in the checks after
  // the loop.
  for (PluginMetadata* copy : {&constructed, &assigned}) {
    ExpectSameRecord(*copy, original);
    // The handle value is copied, not the icon, so the original and its copies name the same one.
    EXPECT_EQ(copy->GetIcon(), FakeIcon());

    PluginLoader::SetRequired(*copy, {L"changed"});
    PluginLoader::SetRecommended(*copy, {});
    PluginLoader::AddDLL(*copy, L"c.so");
    copy->SetName(L"Changed");
  }
  EXPECT_EQ(original.GetRequiredPlugins(), (std::list<CString>{L"req1", L"req2"}));
  EXPECT_EQ(original.GetRecommendedPlugins(), std::list<CString>{L"rec1"});
  // c.so went into the copies; the original still has a.so and b.so.
  EXPECT_EQ(original.GetDLLNames().size(), 2u);
  EXPECT_EQ(original.GetName(), CString(L"Full"));
}

TEST(PluginMetadata, GettersReturnCopies) {
  PluginMetadata record = FilledRecord();
  std::list<CString> required = record.GetRequiredPlugins();
  required.clear();
  std::set<CString> names = record.GetDLLNames();
  names.clear();
  // Clearing the local containers must leave the record's two entries in place, so a caller may
  // alter what it received. Changes to the record go through its setters.
  EXPECT_EQ(record.GetRequiredPlugins().size(), 2u);
  EXPECT_EQ(record.GetDLLNames().size(), 2u);
}

}  // namespace
