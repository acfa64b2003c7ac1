// The plug-in record: defaults, library names, caption rule, copies.

#include "PluginMetadata.h"
#include "PluginMetadataWriter.h"
#include "TestSupport/Strings.h"

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <vector>

namespace {

// The framework's own writes of a record, as discovery and the configuration pass make them.
using Writer = PluginMetadata::Writer;

// Gives the description and all six flags values that differ from the defaults checked by
// ExpectDefaults. A copy into a default record that skipped one of them would then show up as a
// difference.
void SetAll(PluginMetadata& record) {
  Writer::SetDescription(record, L"description");
  Writer::SetForceLoad(record, true);
  Writer::SetStayLoaded(record, true);
  Writer::SetCanRestart(record, true);
  Writer::SetCanExitApp(record, true);
  Writer::SetCanShutdown(record, true);
  Writer::SetShowCaptionTextOnlyFirstPage(record, true);
}

// A non-null handle value that is only stored and compared. No icon stands behind it, so it must
// not be drawn or destroyed.
HICON FakeIcon() { return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x1234)); }

// Turns the set into a vector in its iteration order, so that a comparison checks the order of the
// names as well as their presence.
std::vector<CString> Names(const std::set<CString>& names) { return {names.begin(), names.end()}; }

// Leaves out the id, since the two constructors that share this check differ in it.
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
  Writer::SetID(record, L"other");
  EXPECT_EQ(record.GetID(), CString(L"other"));
}

// One row: results holds what AddDLL returns for each entry of added, so the two have the same
// length, while names may be shorter when names repeat.
struct AddDLLCase {
  const char* title;
  std::vector<const wchar_t*> added;
  std::vector<int> results;
  std::vector<const wchar_t*> names;  // GetDLLNames, in order
};

// GoogleTest finds this by argument lookup and prints the title in its messages; without it the
// struct would appear as raw bytes.
void PrintTo(const AddDLLCase& c, std::ostream* out) { *out << c.title; }

class AddDLL : public ::testing::TestWithParam<AddDLLCase> {};

// AddDLL returns the number of names held after the call, not whether the name was new: adding
// a.dll, b.dll, a.dll gives 1, 2, 2.
TEST_P(AddDLL, CountsDistinctNamesInOrdinalOrder) {
  const AddDLLCase& c = GetParam();
  PluginMetadata record(L"id");
  std::vector<int> results;
  for (const wchar_t* name : c.added)
    results.push_back(Writer::AddDLL(record, name));
  EXPECT_EQ(results, c.results);
  // Converts the literals to CString so that text is compared, not pointers.
  std::vector<CString> expected(c.names.begin(), c.names.end());
  EXPECT_EQ(Names(record.GetDLLNames()), expected);
}

// Order goes by character code, so capitals come first: 'Z' (0x5A) sorts before 'a' (0x61), which
// puts Zeta.so ahead of alpha.so. An empty name counts as a name like the others, once.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddDLL,
    ::testing::Values(AddDLLCase{"duplicate", {L"a.dll", L"b.dll", L"a.dll"}, {1, 2, 2}, {L"a.dll", L"b.dll"}},
                      AddDLLCase{"case", {L"a.dll", L"A.dll"}, {1, 2}, {L"A.dll", L"a.dll"}},
                      AddDLLCase{"sorted", {L"zeta.so", L"alpha.so", L"Zeta.so"}, {1, 2, 3},
                                 {L"Zeta.so", L"alpha.so", L"zeta.so"}},
                      AddDLLCase{"empty name", {L"", L""}, {1, 1}, {L""}}),
    [](const ::testing::TestParamInfo<AddDLLCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "empty name"
      // becomes "empty_name".
      std::string name = info.param.title;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST(PluginMetadata, EmptyCaptionKeepsTheCaptionButEmptyNameEmptiesTheName) {
  PluginMetadata record(L"id");
  record.SetCaptionText(L"Caption");
  record.SetCaptionText(L"");
  EXPECT_EQ(record.GetCaptionText(), CString(L"Caption"));
  // A later non-empty caption still replaces the first, so only empty text is ignored.
  record.SetCaptionText(L"Other");
  EXPECT_EQ(record.GetCaptionText(), CString(L"Other"));

  record.SetName(L"Name");
  record.SetName(L"");
  EXPECT_TRUE(record.GetName().IsEmpty());
}

TEST(PluginMetadata, SettingAListToItselfKeepsIt) {
  PluginMetadata record(L"id");
  // Unsorted and with a repeat, so a list that sorted its entries or dropped duplicates would fail
  // the comparison below.
  const std::list<CString> required{L"b", L"a", L"b"};
  const std::list<CString> recommended{L"x", L"y"};
  Writer::RequiredPlugins(record) = required;
  Writer::RecommendedPlugins(record) = recommended;
  // Source and target are the same list here; an assignment that cleared its target before reading
  // the source would lose the entries.
  Writer::RequiredPlugins(record) = Writer::RequiredPlugins(record);
  Writer::RecommendedPlugins(record) = Writer::RecommendedPlugins(record);
  EXPECT_EQ(record.GetRequiredPlugins(), required);
  EXPECT_EQ(record.GetRecommendedPlugins(), recommended);
}

PluginMetadata FilledRecord() {
  PluginMetadata record(L"com.example.Full");
  record.SetName(L"Full");
  record.SetIcon(FakeIcon());
  record.SetCaptionText(L"Caption");
  SetAll(record);
  Writer::AddDLL(record, L"b.so");
  Writer::AddDLL(record, L"a.so");
  Writer::RequiredPlugins(record) = {L"req1", L"req2"};
  Writer::RecommendedPlugins(record) = {L"rec1"};
  return record;
}

// Compares field by field through the getters. A new field needs a line here, a non-default value
// in FilledRecord or SetAll, and a check in ExpectDefaults.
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
  // If these flags were still false, a copy that skipped them would match anyway, so the test ends
  // here in that case.
  ASSERT_TRUE(original.IsForceLoad() && original.CanShutdown() && original.IsShowCaptionTextOnlyFirstPage());

  PluginMetadata constructed(original);
  PluginMetadata assigned;
  PluginMetadata& result = (assigned = original);
  EXPECT_EQ(&result, &assigned);
  // The second round compares with the original after the first copy was changed, so it also
  // notices a change that leaked through.
  for (PluginMetadata* copy : {&constructed, &assigned}) {
    ExpectSameRecord(*copy, original);
    // Compared with the known handle too, because two null icons would pass the check above.
    EXPECT_EQ(copy->GetIcon(), FakeIcon());

    Writer::RequiredPlugins(*copy) = {L"changed"};
    Writer::RecommendedPlugins(*copy) = {};
    Writer::AddDLL(*copy, L"c.so");
    copy->SetName(L"Changed");
  }
  EXPECT_EQ(original.GetRequiredPlugins(), (std::list<CString>{L"req1", L"req2"}));
  EXPECT_EQ(original.GetRecommendedPlugins(), std::list<CString>{L"rec1"});
  EXPECT_EQ(original.GetDLLNames().size(), 2u);
  EXPECT_EQ(original.GetName(), CString(L"Full"));
}

TEST(PluginMetadata, GettersReturnCopies) {
  PluginMetadata record = FilledRecord();
  std::list<CString> required = record.GetRequiredPlugins();
  required.clear();
  std::set<CString> names = record.GetDLLNames();
  names.clear();
  EXPECT_EQ(record.GetRequiredPlugins().size(), 2u);
  EXPECT_EQ(record.GetDLLNames().size(), 2u);
}

}  // namespace
