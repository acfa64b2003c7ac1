// pluginhost check: what discovery finds in a plug-in folder, and why it skips a candidate.
//
// Discovery loads the libraries that descriptors name, and a library may crash, hang or end the
// process while it is loaded. So discovery runs in a child process (pluginhost in its probe
// mode), which tells the parent each step as it happens: the folder, each candidate before it
// is examined, each outcome. When the child ends or stops answering while a candidate is being
// examined, that candidate is reported and a new child runs discovery again without it (and
// without every candidate that failed before), so duplicate ids and prerequisites are judged
// as a real start-up judges them. The parent prints each line as soon as it knows it.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"
#include "Json.h"
#include "Process.h"

#include "Platform/Files.h"

#include <set>
#include <string>
#include <vector>

namespace {

constexpr long kDefaultTimeoutSeconds = 10;

// ---- the lines between child and parent: fields separated by tabs ----

std::string Field(const CString& text) {
  std::string out;
  for (const char c : text.ToUtf8()) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::vector<CString> Fields(const std::string& line) {
  std::vector<CString> fields;
  std::string field;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.push_back(CString::FromUtf8(field));
      field.clear();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      field += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      field += c;
    }
  }
  fields.push_back(CString::FromUtf8(field));
  return fields;
}

std::string Join(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty())
      line += '\t';
    line += field;
  }
  return line;
}

std::string Number(long value) { return std::to_string(value); }
long ToNumber(const CString& text) { return std::wcstol(text.GetString(), nullptr, 10); }

// ---- the child ----

class ProbeObserver : public DiscoveryReport::Observer {
public:
  explicit ProbeObserver(const std::set<CString>& skipped) : mSkipped(skipped) {}
  void OnFolder(const CString& folder, bool entered, const CString& searched) override {
    CChildProcess::WriteToParent(Join({"F", Field(folder), entered ? "1" : "0", Field(searched)}));
  }
  bool OnCandidate(const CString& file) override {
    if (mSkipped.count(file) != 0)
      return false;
    CChildProcess::WriteToParent(Join({"B", Field(file)}));
    return true;
  }
  // The id, for a library that crashes, ends the process or hangs before the entry is known.
  void OnLoadingLibraries(const CString& file, const CString& id) override {
    CChildProcess::WriteToParent(Join({"L", Field(file), Field(id)}));
  }
  void OnEntry(const DiscoveryReport::Entry& e) override {
    CChildProcess::WriteToParent(Join({"E", Field(e.msFile), Field(e.msID), Number(e.mnOutcome), Field(e.msText),
                                       Field(e.mXml.msReason), Number(e.mXml.mnLine), Number(e.mXml.mnColumn),
                                       e.mbGivesNoObject ? "1" : "0", e.mbConfiguration ? "1" : "0",
                                       e.mbHasFactory ? "1" : "0"}));
  }

private:
  const std::set<CString>& mSkipped;
};

// ---- the parent ----

// One candidate as the parent knows it: discovery's entry, or how its probe ended.
struct Candidate {
  DiscoveryReport::Entry entry;
  enum Fate { EXAMINED, CRASHED, ENDED, TIMEDOUT } fate = EXAMINED;
  int code = 0;  // CRASHED: the signal or exception code; ENDED: the exit status
};

struct Check {
  long timeoutSeconds = kDefaultTimeoutSeconds;
  bool json = false;
  CString folderArgument;

  bool folderKnown = false;
  CString folder, searched;
  bool entered = false;
  std::vector<Candidate> candidates;
  std::set<CString> skipped;
  // From the last child's end.
  bool finished = false;
  bool started = false, discovered = false;
  CString lastError;
  CString configuration;
  DiscoveryReport::XmlProblem configurationProblem;
  std::list<DiscoveryReport::UnknownPrerequisite> unknown;
  CString failure;  // the probe failed outside any candidate

  bool Known(const CString& file) const {
    for (const Candidate& candidate : candidates)
      if (candidate.entry.msFile == file)
        return true;
    return false;
  }
};

CString Label(const DiscoveryReport::Entry& entry) {
  if (entry.mbConfiguration)
    return entry.msFile + L" (the configuration, not a descriptor)";
  return entry.msFile + (entry.msID.IsEmpty() ? CString() : L" (" + entry.msID + L")");
}

CString FateText(const Candidate& candidate, long timeoutSeconds) {
  CString text;
  switch (candidate.fate) {
    case Candidate::CRASHED: {
      char how[96];
      DescribeCrash(candidate.code, how, sizeof how);
      return L"its library crashed while being loaded: " + Wide(how);
    }
    case Candidate::ENDED:
      text.Format(L"its library ended the process while being loaded: exit status %d", candidate.code);
      return text;
    case Candidate::TIMEDOUT:
      text.Format(timeoutSeconds == 1 ? L"did not finish within %ld second; its probe was stopped"
                                      : L"did not finish within %ld s; its probe was stopped",
                  timeoutSeconds);
      return text;
    default:
      return Explain(candidate.entry);
  }
}

void PrintFolder(const Check& check) {
  if (check.json)
    return;
  if (check.entered) {
    CString where = check.folder;
    if (!check.searched.IsEmpty() && check.searched != check.folder)
      where += L" (" + check.searched + L")";
    Console::Print(L"Plug-in folder: " + where);
  } else {
    Console::Print(L"Plug-in folder: " + check.folder);
    Console::Print(L"  The plug-in folder \"" + check.folder + L"\" is missing or is not a folder: the application's "
                   L"folder " + check.searched + L" was searched instead.");
  }
}

void PrintCandidate(const Check& check, const Candidate& candidate) {
  if (check.json)
    return;
  CString text = L"  " + Label(candidate.entry) + L": " + FateText(candidate, check.timeoutSeconds);
  if (candidate.fate == Candidate::EXAMINED && !candidate.entry.msText.IsEmpty())
    text += L": " + candidate.entry.msText;
  Console::Print(text);
}

bool IsProblem(const Candidate& candidate) {
  return candidate.fate != Candidate::EXAMINED ||
         candidate.entry.mnOutcome != DiscoveryReport::OUTCOME_REGISTERED || candidate.entry.mbGivesNoObject;
}

// One child: runs discovery until it ends. False when a candidate failed and another child is
// needed for the rest.
bool RunProbe(Check& check) {
  std::vector<std::string> args = {kProbeOption};
  if (!check.folderArgument.IsEmpty())
    args.insert(args.end(), {"--folder", check.folderArgument.ToUtf8()});
  for (const CString& file : check.skipped)
    args.insert(args.end(), {"--skip", file.ToUtf8()});
  CChildProcess child;
  if (!child.Start(args)) {
    check.failure = L"pluginhost could not start its probe process.";
    return true;
  }
  CString current;    // the candidate being examined
  CString currentId;  // its id, once its libraries are about to be loaded
  const DWORD limit = static_cast<DWORD>(check.timeoutSeconds) * 1000u;
  for (;;) {
    std::string line;
    const CChildProcess::Read read = child.ReadLine(line, limit);
    if (read == CChildProcess::TIMEOUT) {
      child.Kill();
      child.Wait();
      if (check.finished)
        return true;
      if (current.IsEmpty()) {
        check.failure.Format(L"the framework's start-up did not finish within %ld s.", check.timeoutSeconds);
        return true;
      }
      Candidate candidate;
      candidate.entry.msFile = current;
      candidate.entry.msID = currentId;
      candidate.fate = Candidate::TIMEDOUT;
      check.candidates.push_back(candidate);
      PrintCandidate(check, candidate);
      check.skipped.insert(current);
      return false;
    }
    if (read == CChildProcess::CLOSED)
      break;
    const std::vector<CString> f = Fields(line);
    if (f.empty())
      continue;
    if (f[0] == L"F" && f.size() >= 4) {
      if (!check.folderKnown) {
        check.folderKnown = true;
        check.folder = f[1];
        check.entered = f[2] == L"1";
        check.searched = f[3];
        PrintFolder(check);
      }
    } else if (f[0] == L"B" && f.size() >= 2) {
      current = f[1];
      currentId.Empty();
    } else if (f[0] == L"L" && f.size() >= 3) {
      if (f[1] == current)
        currentId = f[2];
    } else if (f[0] == L"E" && f.size() >= 11) {
      current.Empty();
      if (check.Known(f[1]))
        continue;  // a child after a failure examines the earlier candidates again
      Candidate candidate;
      DiscoveryReport::Entry& e = candidate.entry;
      e.msFile = f[1];
      e.msID = f[2];
      e.mnOutcome = static_cast<int>(ToNumber(f[3]));
      e.msText = f[4];
      e.mXml.msReason = f[5];
      e.mXml.mnLine = ToNumber(f[6]);
      e.mXml.mnColumn = ToNumber(f[7]);
      e.mbGivesNoObject = f[8] == L"1";
      e.mbConfiguration = f[9] == L"1";
      e.mbHasFactory = f[10] == L"1";
      check.candidates.push_back(candidate);
      PrintCandidate(check, candidate);
    } else if (f[0] == L"U" && f.size() >= 4) {
      check.unknown.push_back({f[1], f[2] == L"1", f[3]});
    } else if (f[0] == L"C" && f.size() >= 5) {
      check.configuration = f[1];
      check.configurationProblem.msReason = f[2];
      check.configurationProblem.mnLine = ToNumber(f[3]);
      check.configurationProblem.mnColumn = ToNumber(f[4]);
    } else if (f[0] == L"Z" && f.size() >= 4) {
      check.finished = true;
      check.started = f[1] == L"1";
      check.discovered = f[2] == L"1";
      check.lastError = f[3];
    }
  }
  const CChildProcess::End end = child.Wait();
  if (check.finished)
    return true;  // what the child does after its report (its teardown) is not the check's concern
  if (current.IsEmpty()) {
    CString how;
    if (end.signaled) {
      char crash[96];
      DescribeCrash(end.code, crash, sizeof crash);
      how = Wide(crash);
    } else {
      how.Format(L"exit status %d", end.code);
    }
    check.failure = L"the probe process ended (" + how + L") outside the examination of a descriptor, " +
                    (check.candidates.empty() ? CString(L"before discovery") : CString(L"after discovery")) +
                    L" (reading plugins.xml, force loading or shutting down).";
    return true;
  }
  Candidate candidate;
  candidate.entry.msFile = current;
  candidate.entry.msID = currentId;
  candidate.fate = end.signaled ? Candidate::CRASHED : Candidate::ENDED;
  candidate.code = end.code;
  check.candidates.push_back(candidate);
  PrintCandidate(check, candidate);
  check.skipped.insert(current);
  return false;
}

void WriteJson(const Check& check) {
  JsonWriter json;
  json.BeginObject();
  WriteFramework(json);
  json.Key("started").Value(check.started);
  json.Key("discovered").Value(check.discovered);
  json.Key("folder").Value(check.folder);
  json.Key("folderEntered").Value(check.entered);
  json.Key("searchedFolder").Value(check.searched);
  json.Key("lastError").Value(check.lastError);
  json.Key("configuration");
  if (check.configuration.IsEmpty()) {
    json.Null();
  } else {
    json.BeginObject();
    json.Key("file").Value(check.configuration);
    json.Key("reason").Value(check.configurationProblem.msReason);
    json.Key("line").Value(static_cast<int>(check.configurationProblem.mnLine));
    json.Key("column").Value(static_cast<int>(check.configurationProblem.mnColumn));
    json.EndObject();
  }
  json.Key("failure").Value(check.failure);
  json.Key("candidates").BeginArray();
  for (const Candidate& candidate : check.candidates) {
    const DiscoveryReport::Entry& e = candidate.entry;
    json.BeginObject();
    json.Key("file").Value(e.msFile);
    json.Key("id").Value(e.msID);
    const wchar_t* outcome = candidate.fate == Candidate::CRASHED  ? L"crashed"
                             : candidate.fate == Candidate::ENDED  ? L"ended-process"
                             : candidate.fate == Candidate::TIMEDOUT ? L"timed-out"
                                                                     : DiscoveryReport::OutcomeName(e.mnOutcome);
    json.Key("outcome").Value(outcome);
    const bool registered =
        candidate.fate == Candidate::EXAMINED && e.mnOutcome == DiscoveryReport::OUTCOME_REGISTERED;
    json.Key("registered").Value(registered);
    json.Key("loadable").Value(registered && !e.mbGivesNoObject);
    json.Key("configuration").Value(e.mbConfiguration);
    json.Key("explanation").Value(FateText(candidate, check.timeoutSeconds));
    json.Key("text").Value(e.msText);
    json.Key("reason").Value(e.mXml.msReason);
    json.Key("line").Value(static_cast<int>(e.mXml.mnLine));
    json.Key("column").Value(static_cast<int>(e.mXml.mnColumn));
    if (candidate.fate == Candidate::CRASHED)
      json.Key(CrashCodeMember()).Value(CrashCodeValue(candidate.code));
    if (candidate.fate == Candidate::ENDED)
      json.Key("exitStatus").Value(candidate.code);
    json.EndObject();
  }
  json.EndArray();
  WriteUnknownPrerequisites(json, check.unknown);
  json.EndObject();
  Console::Prompt(Wide(json.Text()));
}

}  // namespace

int ProbeDiscovery(int argc, char** argv) {
  if (!CChildProcess::HasParent())
    return 2;
  CChildProcess::EndWithParent();
  CString folder;
  std::set<CString> skipped;
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--folder")
      folder = Wide(argv[i + 1]);
    else if (option == "--skip")
      skipped.insert(Wide(argv[i + 1]));
    else
      return 2;
  }
  InstallMessageBoxPresenter();
  CHostApp app;
  if (!app.CreateWindows())
    return 1;
  // What the plug-ins show is not the check's business; the parent reports.
  app.SetEcho(false);
  ProbeObserver observer(skipped);
  const bool started = app.StartFramework(folder, true, &observer, true) != nullptr;
  PluginManager* manager = app.Manager();
  if (manager == nullptr)
    return 1;
  const DiscoveryReport& report = manager->GetDiscoveryReport();
  for (const DiscoveryReport::UnknownPrerequisite& u : report.GetUnknownPrerequisites())
    CChildProcess::WriteToParent(Join({"U", Field(u.msPlugin), u.mbRequired ? "1" : "0", Field(u.msMissing)}));
  CString path;
  DiscoveryReport::XmlProblem problem;
  if (report.GetConfigurationProblem(path, problem))
    CChildProcess::WriteToParent(Join({"C", Field(path), Field(problem.msReason), Number(problem.mnLine),
                                       Number(problem.mnColumn)}));
  CChildProcess::WriteToParent(Join({"Z", started ? "1" : "0", report.HasRun() ? "1" : "0",
                                     Field(manager->GetLastPluginFramworkError())}));
  app.StopFramework();
  return 0;
}

int CheckCommand(const CommandLine& line) {
  Check check;
  check.json = line.json;
  if (line.timeout > 0)
    check.timeoutSeconds = line.timeout;
  if (!line.positional.empty()) {
    CFileStatus status;
    const CString given = Wide(line.positional[0]);
    // Made absolute now: the framework moves the current directory during start-up.
    if (!CFile::GetStatus(given, status) || (status.m_attribute & CFile::directory) == 0) {
      Console::PrintError(L"pluginhost: the folder \"" + given + L"\" does not exist or is not a folder.");
      return 1;
    }
    check.folderArgument = status.m_szFullName;
  }

  while (!RunProbe(check)) {
  }

  if (check.json) {
    WriteJson(check);
  } else {
    if (!check.failure.IsEmpty())
      Console::PrintError(L"pluginhost check: " + check.failure);
    if (check.finished && !check.discovered) {
      CString why = check.lastError.IsEmpty() ? CString(L"it gave no reason.") : check.lastError;
      if (!check.configuration.IsEmpty())
        why = L"the configuration " + check.configuration + L" cannot be read: " +
              DescribeXmlProblem(check.configurationProblem) + L" (" + why + L")";
      Console::PrintError(L"pluginhost: the framework stopped before it looked for plug-ins: " + why);
    } else if (check.finished) {
      if (check.candidates.empty())
        Console::Print(L"  No candidate descriptor (*.xml) was found.");
      for (const DiscoveryReport::UnknownPrerequisite& u : check.unknown)
        Console::Print(L"  Warning: plugins.xml names \"" + u.msMissing + L"\" as " +
                       (u.mbRequired ? L"required" : L"recommended") + L" by \"" + u.msPlugin +
                       L"\", but no plug-in with that id is registered; the framework drops it.");
      if (!check.started)
        Console::Print(L"The framework did not start: no plug-in could be registered.");
    }
  }
  bool fine = check.finished && check.started && check.failure.IsEmpty();
  for (const Candidate& candidate : check.candidates)
    fine = fine && !IsProblem(candidate);
  return fine ? 0 : 1;
}
