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
#include "ProbeRecord.h"
#include "Platform/Process.h"

#include "Platform/Files.h"

#include <set>
#include <string>
#include <vector>

namespace {

constexpr long kDefaultTimeoutSeconds = 10;

// ---- the child ----

void Send(const ProbeRecord& record) { CChildProcess::WriteToParent(record.Format()); }

class ProbeObserver : public DiscoveryReport::Observer {
public:
  explicit ProbeObserver(const std::set<CString>& skipped) : mSkipped(skipped) {}
  void OnFolder(const CString& folder, bool entered, const CString& searched) override {
    // The report has the folder's text by the time it tells its observer.
    Send(ProbeRecord::Folder(folder, entered, searched, PluginManager::Instance()->GetDiscoveryReport().GetFolderText()));
  }
  bool OnCandidate(const CString& file) override {
    if (mSkipped.count(file) != 0)
      return false;
    Send(ProbeRecord::Candidate(file));
    return true;
  }
  // The id, for a library that crashes, ends the process or hangs before the entry is known.
  void OnLoadingLibraries(const CString& file, const CString& id) override { Send(ProbeRecord::Loading(file, id)); }
  void OnEntry(const DiscoveryReport::Entry& e) override { Send(ProbeRecord::Recorded(e)); }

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
  CString folder, searched, folderText;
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
    if (check.folderText.IsEmpty())
      Console::Print(L"  The plug-in folder \"" + check.folder + L"\" is missing or is not a folder: the application's "
                     L"folder " + check.searched + L" was searched instead.");
    else if (check.searched.IsEmpty())
      Console::Print(L"  " + check.folderText + L" Nothing was searched.");
    else
      Console::Print(L"  " + check.folderText + L" The application's folder " + check.searched + L" was searched instead.");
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

// Where the parent is in a child's discovery.
struct ProbeProgress {
  CString current;    // the candidate being examined
  CString currentId;  // its id, once its libraries are about to be loaded
};

std::vector<std::string> ProbeArguments(const Check& check) {
  std::vector<std::string> args = {kProbeOption};
  if (!check.folderArgument.IsEmpty())
    args.insert(args.end(), {"--folder", check.folderArgument.ToUtf8()});
  for (const CString& file : check.skipped)
    args.insert(args.end(), {"--skip", file.ToUtf8()});
  return args;
}

void TakeRecord(Check& check, ProbeProgress& progress, const ProbeRecord& record) {
  switch (record.kind) {
    case ProbeRecord::FOLDER:
      if (!check.folderKnown) {
        check.folderKnown = true;
        check.folder = record.folder;
        check.entered = record.entered;
        check.searched = record.searched;
        check.folderText = record.folderText;
        PrintFolder(check);
      }
      break;
    case ProbeRecord::CANDIDATE:
      progress.current = record.entry.msFile;
      progress.currentId.Empty();
      break;
    case ProbeRecord::LOADING:
      if (record.entry.msFile == progress.current)
        progress.currentId = record.entry.msID;
      break;
    case ProbeRecord::ENTRY:
      progress.current.Empty();
      // A child after a failure examines the earlier candidates again.
      if (!check.Known(record.entry.msFile)) {
        Candidate candidate;
        candidate.entry = record.entry;
        check.candidates.push_back(candidate);
        PrintCandidate(check, candidate);
      }
      break;
    case ProbeRecord::UNKNOWN:
      check.unknown.push_back(record.unknown);
      break;
    case ProbeRecord::CONFIGURATION:
      check.configuration = record.configuration;
      check.configurationProblem = record.configurationProblem;
      break;
    case ProbeRecord::FINISHED:
      check.finished = true;
      check.started = record.started;
      check.discovered = record.discovered;
      check.lastError = record.lastError;
      break;
  }
}

// The candidate that the child was examining when it failed; the next child leaves it out.
void FailCandidate(Check& check, const ProbeProgress& progress, Candidate::Fate fate, int code) {
  Candidate candidate;
  candidate.entry.msFile = progress.current;
  candidate.entry.msID = progress.currentId;
  candidate.fate = fate;
  candidate.code = code;
  check.candidates.push_back(candidate);
  PrintCandidate(check, candidate);
  check.skipped.insert(progress.current);
}

// The child stopped answering (and was ended). False when another child is needed.
bool TimedOut(Check& check, const ProbeProgress& progress) {
  if (check.finished)
    return true;
  if (progress.current.IsEmpty()) {
    check.failure.Format(L"the framework's start-up did not finish within %ld s.", check.timeoutSeconds);
    return true;
  }
  FailCandidate(check, progress, Candidate::TIMEDOUT, 0);
  return false;
}

// The child closed its end of the channel and ended. False when another child is needed.
bool Ended(Check& check, const ProbeProgress& progress, const CChildProcess::End& end) {
  if (check.finished)
    return true;  // what the child does after its report (its teardown) is not the check's concern
  if (progress.current.IsEmpty()) {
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
  FailCandidate(check, progress, end.signaled ? Candidate::CRASHED : Candidate::ENDED, end.code);
  return false;
}

// One child: runs discovery until it ends. False when a candidate failed and another child is
// needed for the rest.
bool RunProbe(Check& check) {
  CChildProcess child;
  if (!child.Start(ProbeArguments(check))) {
    check.failure = L"pluginhost could not start its probe process.";
    return true;
  }
  ProbeProgress progress;
  const DWORD limit = static_cast<DWORD>(check.timeoutSeconds) * 1000u;
  std::string line;
  CChildProcess::Read read;
  while ((read = child.ReadLine(line, limit)) == CChildProcess::LINE) {
    ProbeRecord record;
    if (record.Parse(line))
      TakeRecord(check, progress, record);
  }
  if (read == CChildProcess::TIMEOUT) {
    child.Kill();
    child.Wait();
    return TimedOut(check, progress);
  }
  return Ended(check, progress, child.Wait());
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
    Send(ProbeRecord::Unknown(u));
  CString path;
  DiscoveryReport::XmlProblem problem;
  if (report.GetConfigurationProblem(path, problem))
    Send(ProbeRecord::Configuration(path, problem));
  Send(ProbeRecord::Finished(started, report.HasRun(), manager->GetLastPluginFramworkError()));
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
