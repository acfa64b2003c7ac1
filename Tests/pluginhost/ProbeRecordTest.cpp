// The lines between pluginhost check and its probe: every kind of record comes back from its
// line as it went in, whatever its texts hold, and a line that no record makes is refused.

#include "ProbeRecord.h"

#include "TestSupport/Strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using TestSupport::Wide;

namespace {

// Texts that the line's own separators and escapes must survive.
const CString kAwkward = Wide("a\tb\\t c\\\nd\r\n\\ \xC3\xA9\xE2\x82\xAC \xF0\x9F\x94\x8C\t");

// An entry with hard values in its fields: tabs, line breaks and backslashes in the texts, the
// largest long as line and a negative column. Neighbouring flags differ, so a reader that swaps
// two of them is noticed.
DiscoveryReport::Entry AwkwardEntry() {
  DiscoveryReport::Entry entry;
  entry.msFile = kAwkward;
  entry.msID = Wide("id\twith\\tab");
  entry.mnOutcome = DiscoveryReport::OUTCOME_UNREADABLE;
  entry.msText = Wide("line one\nline two");
  entry.mXml.msReason = kAwkward;
  entry.mXml.mnLine = LONG_MAX;
  entry.mXml.mnColumn = -1;
  entry.mbGivesNoObject = true;
  entry.mbConfiguration = false;
  entry.mbHasFactory = true;
  return entry;
}

// Compares the fields of all kinds, whatever the kind of the record. A field that the line does
// not carry must therefore come back with the value it had in the record that was written.
// Expectations rather than assertions let one run show all the differences.
void ExpectSame(const ProbeRecord& expected, const ProbeRecord& actual) {
  EXPECT_EQ(expected.kind, actual.kind);
  EXPECT_EQ(expected.folder, actual.folder);
  EXPECT_EQ(expected.entered, actual.entered);
  EXPECT_EQ(expected.searched, actual.searched);
  EXPECT_EQ(expected.folderText, actual.folderText);
  const DiscoveryReport::Entry& e = expected.entry;
  const DiscoveryReport::Entry& a = actual.entry;
  EXPECT_EQ(e.msFile, a.msFile);
  EXPECT_EQ(e.msID, a.msID);
  EXPECT_EQ(e.mnOutcome, a.mnOutcome);
  EXPECT_EQ(e.msText, a.msText);
  EXPECT_EQ(e.mXml.msReason, a.mXml.msReason);
  EXPECT_EQ(e.mXml.mnLine, a.mXml.mnLine);
  EXPECT_EQ(e.mXml.mnColumn, a.mXml.mnColumn);
  EXPECT_EQ(e.mbGivesNoObject, a.mbGivesNoObject);
  EXPECT_EQ(e.mbConfiguration, a.mbConfiguration);
  EXPECT_EQ(e.mbHasFactory, a.mbHasFactory);
  EXPECT_EQ(expected.unknown.msPlugin, actual.unknown.msPlugin);
  EXPECT_EQ(expected.unknown.mbRequired, actual.unknown.mbRequired);
  EXPECT_EQ(expected.unknown.msMissing, actual.unknown.msMissing);
  EXPECT_EQ(expected.configuration, actual.configuration);
  EXPECT_EQ(expected.configurationProblem.msReason, actual.configurationProblem.msReason);
  EXPECT_EQ(expected.configurationProblem.mnLine, actual.configurationProblem.mnLine);
  EXPECT_EQ(expected.configurationProblem.mnColumn, actual.configurationProblem.mnColumn);
  EXPECT_EQ(expected.started, actual.started);
  EXPECT_EQ(expected.discovered, actual.discovered);
  EXPECT_EQ(expected.lastError, actual.lastError);
}

}  // namespace

// Formats each record, parses the line into a new record and compares the two. The awkward text
// and the empty one take turns in the fields, since an empty field at the end of a line is as
// easily lost as a separator inside a text.
TEST(ProbeRecord, EveryKindComesBackFromItsOneLine) {
  DiscoveryReport::XmlProblem problem;
  problem.msReason = kAwkward;
  problem.mnLine = 3;
  // The smallest long, as a counterpart to the largest in AwkwardEntry: both ends of the range
  // must survive the way through text.
  problem.mnColumn = LONG_MIN;
  DiscoveryReport::Entry configurationEntry;
  configurationEntry.msFile = Wide("plugins.xml");
  configurationEntry.mnOutcome = DiscoveryReport::OUTCOME_NOID;
  configurationEntry.mbConfiguration = true;
  // The flags of folders, unknown plug-ins and the finish occur both as true and as false. The two
  // finishes hold opposite pairs, so that exchanged flags do not pass.
  const std::vector<ProbeRecord> records = {
      ProbeRecord::Folder(kAwkward, true, Wide(""), Wide("")),
      ProbeRecord::Folder(Wide(""), false, kAwkward, kAwkward),
      ProbeRecord::Candidate(kAwkward),
      ProbeRecord::Candidate(Wide("")),
      ProbeRecord::Loading(kAwkward, Wide("clock")),
      ProbeRecord::Recorded(AwkwardEntry()),
      ProbeRecord::Recorded(configurationEntry),
      ProbeRecord::Unknown({kAwkward, true, Wide("missing")}),
      ProbeRecord::Unknown({Wide("clock"), false, kAwkward}),
      ProbeRecord::Configuration(kAwkward, problem),
      ProbeRecord::Finished(true, false, kAwkward),
      ProbeRecord::Finished(false, true, Wide("")),
  };
  for (const ProbeRecord& record : records) {
    const std::string line = record.Format();
    SCOPED_TRACE(line);
    // The channel is read line by line.
    EXPECT_EQ(std::string::npos, line.find_first_of("\r\n"));
    // New for each line, so nothing left from the record before can hide a field that Parse did
    // not set.
    ProbeRecord parsed;
    // Stops at a refused line, whose record would only add a list of misleading differences.
    ASSERT_TRUE(parsed.Parse(line));
    ExpectSame(record, parsed);
  }
}

// Feeds Parse lines that are each wrong in some way and checks that it returns false and leaves
// the record as it was.
TEST(ProbeRecord, ALineThatNoRecordMakesIsRefusedAndChangesNothing) {
  const std::string entry = ProbeRecord::Recorded(AwkwardEntry()).Format();
  const std::string folder = ProbeRecord::Folder(Wide("plugins"), true, Wide("plugins"), Wide("")).Format();
  // Pins the written form that the cases below are modelled on: a letter and four fields, the last
  // one empty, hence the tab at the end. If the form changed, those cases might be refused for
  // another reason than the one they name.
  ASSERT_EQ("F\tplugins\t1\tplugins\t", folder);
  // Most lines stay close to a valid one. "A field too few" only lacks the final tab of the folder
  // line, and "a field too many" has one more behind it. The outcome 4294967296 is 2 to the power
  // of 32: it fits a 64-bit integer, but cut down to 32 bits it would pass as 0. The last case
  // drops the final tab of a good entry and what follows it.
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"empty", ""},
      {"an unknown kind", "X\tplugins"},
      {"a kind of two letters", "FF\tplugins\t1\tplugins\t"},
      {"no fields", "F"},
      {"a field too few", "F\tplugins\t1\tplugins"},
      {"a field too many", folder + "\textra"},
      {"a flag that is neither 0 nor 1", "F\tplugins\t2\tplugins\t"},
      {"an empty flag", "Z\t\t1\t"},
      {"a number with letters after it", "C\tplugins.xml\treason\t12abc\t1"},
      {"an empty number", "C\tplugins.xml\treason\t\t1"},
      {"a number beyond long", "C\tplugins.xml\treason\t99999999999999999999999\t1"},
      {"an outcome beyond int", "E\tf\tid\t4294967296\ttext\treason\t0\t0\t0\t0\t0"},
      {"an escape the writer does not make", "B\tclock\\q.xml"},
      {"a backslash at the end", "B\tclock.xml\\"},
      {"an entry cut short", entry.substr(0, entry.rfind('\t'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with a known kind and file name, so that a Parse that writes fields before it has
    // checked the whole line is found out.
    ProbeRecord record = ProbeRecord::Candidate(Wide("kept.xml"));
    EXPECT_FALSE(record.Parse(c.line));
    EXPECT_EQ(ProbeRecord::CANDIDATE, record.kind);
    EXPECT_EQ(Wide("kept.xml"), record.entry.msFile);
  }
}
