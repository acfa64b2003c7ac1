/*
 * Turns records of plug-in discovery into single lines of text and back. A static function fills a
 * record for one kind of event, Format writes it as a line, and Parse rebuilds it from such a
 * line. Both directions walk the same field list in VisitFields, with a Writer or a Reader as the
 * visitor, so the order on the line cannot differ between them. The first field is the kind, which
 * decides what follows.
 */
#include "ProbeRecord.h"

#include "Platform/Process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// The fields of each kind, in their order on the line: visit is called with each. Record is
// const for the writer and not for the parser, so both walk this one list.
template <class Record, class Visit>
bool VisitFields(Record& r, Visit& visit) {
  // Only the fields of the record's kind are visited; the others are not written and keep their
  // defaults after parsing. Adding a field here changes both directions at once, and lines with
  // the old number of fields no longer parse.
  switch (r.kind) {
    case ProbeRecord::FOLDER:
      visit(r.folder), visit(r.entered), visit(r.searched), visit(r.folderText);
      return true;
    case ProbeRecord::CANDIDATE:
      visit(r.entry.msFile);
      return true;
    case ProbeRecord::LOADING:
      visit(r.entry.msFile), visit(r.entry.msID);
      return true;
    case ProbeRecord::ENTRY:
      visit(r.entry.msFile), visit(r.entry.msID), visit(r.entry.mnOutcome), visit(r.entry.msText);
      visit(r.entry.mXml.msReason), visit(r.entry.mXml.mnLine), visit(r.entry.mXml.mnColumn);
      visit(r.entry.mbGivesNoObject), visit(r.entry.mbConfiguration), visit(r.entry.mbHasFactory);
      return true;
    case ProbeRecord::UNKNOWN:
      visit(r.unknown.msPlugin), visit(r.unknown.mbRequired), visit(r.unknown.msMissing);
      return true;
    case ProbeRecord::CONFIGURATION:
      visit(r.configuration), visit(r.configurationProblem.msReason), visit(r.configurationProblem.mnLine);
      visit(r.configurationProblem.mnColumn);
      return true;
    case ProbeRecord::FINISHED:
      visit(r.started), visit(r.discovered), visit(r.lastError);
      return true;
  }
  // Reached when a parsed line starts with a character that is no known kind; Parse then refuses
  // the line.
  return false;
}

class Writer {
public:
  explicit Writer(char kind) : mFields(1, std::string(1, kind)) {}
  void operator()(const CString& text) { mFields.push_back(text.ToUtf8()); }
  void operator()(bool flag) { mFields.push_back(flag ? "1" : "0"); }
  void operator()(long number) { mFields.push_back(std::to_string(number)); }
  void operator()(int number) { (*this)(static_cast<long>(number)); }
  std::string Line() const { return JoinFields(mFields); }

private:
  std::vector<std::string> mFields;
};

// Takes the fields in turn and converts each to the type of its target. A failure is remembered
// rather than stopping the walk, so Succeeded has to be asked after the last field. The vector is
// held by reference and must outlive the reader.
class Reader {
public:
  explicit Reader(const std::vector<std::string>& fields) : mFields(fields) {}
  void operator()(CString& text) {
    if (const std::string* field = Next())
      text = CString::FromUtf8(*field);
  }
  void operator()(bool& flag) {
    const std::string* field = Next();
    if (field == nullptr)
      return;
    // Only the two spellings that Writer produces are accepted; "true" or an empty field fails the
    // record.
    if (*field == "0" || *field == "1")
      flag = *field == "1";
    else
      mbFailed = true;
  }
  void operator()(long& number) { Number(number, LONG_MIN, LONG_MAX); }
  void operator()(int& number) {
    // Read as long and limited to the range of int, so a value such as 3000000000 fails instead of
    // being cut down by the cast. After a failure number becomes 0.
    long wide = 0;
    Number(wide, INT_MIN, INT_MAX);
    number = static_cast<int>(wide);
  }
  // Every field read, each as its kind wants, and none left over.
  bool Succeeded() const { return !mbFailed && mnNext == mFields.size(); }

private:
  const std::string* Next() {
    if (mnNext >= mFields.size()) {
      mbFailed = true;
      return nullptr;
    }
    return &mFields[mnNext++];
  }
  void Number(long& number, long lowest, long highest) {
    const std::string* field = Next();
    if (field == nullptr)
      return;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an earlier ERANGE would otherwise
    // fail a good number.
    errno = 0;
    const long value = std::strtol(field->c_str(), &end, 10);
    // The empty field needs its own test: strtol returns 0 for it with end at the terminator,
    // which looks like a complete number.
    if (field->empty() || *end != '\0' || errno == ERANGE || value < lowest || value > highest)
      mbFailed = true;
    else
      number = value;
  }

  const std::vector<std::string>& mFields;
  std::size_t mnNext = 1;  // after the kind
  bool mbFailed = false;
};

}  // namespace

ProbeRecord ProbeRecord::Folder(const CString& folder, bool entered, const CString& searched, const CString& text) {
  ProbeRecord r;
  r.kind = FOLDER;
  r.folder = folder;
  r.entered = entered;
  r.searched = searched;
  r.folderText = text;
  return r;
}

ProbeRecord ProbeRecord::Candidate(const CString& file) {
  ProbeRecord r;
  r.kind = CANDIDATE;
  r.entry.msFile = file;
  return r;
}

ProbeRecord ProbeRecord::Loading(const CString& file, const CString& id) {
  ProbeRecord r;
  r.kind = LOADING;
  r.entry.msFile = file;
  r.entry.msID = id;
  return r;
}

ProbeRecord ProbeRecord::Recorded(const DiscoveryReport::Entry& entry) {
  ProbeRecord r;
  r.kind = ENTRY;
  r.entry = entry;
  return r;
}

ProbeRecord ProbeRecord::Unknown(const DiscoveryReport::UnknownPrerequisite& unknown) {
  ProbeRecord r;
  r.kind = UNKNOWN;
  r.unknown = unknown;
  return r;
}

ProbeRecord ProbeRecord::Configuration(const CString& file, const DiscoveryReport::XmlProblem& problem) {
  ProbeRecord r;
  r.kind = CONFIGURATION;
  r.configuration = file;
  r.configurationProblem = problem;
  return r;
}

ProbeRecord ProbeRecord::Finished(bool started, bool discovered, const CString& lastError) {
  ProbeRecord r;
  r.kind = FINISHED;
  r.started = started;
  r.discovered = discovered;
  r.lastError = lastError;
  return r;
}

std::string ProbeRecord::Format() const {
  Writer writer(kind);
  VisitFields(*this, writer);
  return writer.Line();
}

bool ProbeRecord::Parse(const std::string& line) {
  std::vector<std::string> fields;
  if (!SplitFields(line, fields) || fields[0].size() != 1)
    return false;
  // Filled apart from this record, so a line that fails halfway leaves the record as it was.
  ProbeRecord parsed;
  // Any character can be cast here; VisitFields decides whether it is a known kind.
  parsed.kind = static_cast<Kind>(fields[0][0]);
  Reader reader(fields);
  if (!VisitFields(parsed, reader) || !reader.Succeeded())
    return false;
  *this = parsed;
  return true;
}
