// pluginhost check: what discovery found in a plug-in folder, and why it skipped a candidate.

#include "Commands.h"

#include "CommandCommon.h"
#include "Console.h"
#include "Json.h"

#include "Platform/Files.h"

int CheckCommand(const CommandLine& line) {
  CString folder;
  if (!line.positional.empty()) {
    CFileStatus status;
    const CString given = Wide(line.positional[0]);
    // Made absolute now: the framework moves the current directory during start-up.
    if (!CFile::GetStatus(given, status) || (status.m_attribute & CFile::directory) == 0) {
      Console::PrintError(L"pluginhost: the folder \"" + given + L"\" does not exist or is not a folder.");
      return 1;
    }
    folder = status.m_szFullName;
  }

  CHostApp app;
  if (!app.CreateWindows())
    return 1;
  const bool started = app.StartFramework(folder, true) != nullptr;
  PluginManager* manager = app.Manager();
  if (manager == nullptr)
    return 1;
  const DiscoveryReport& report = manager->GetDiscoveryReport();
  const std::list<DiscoveryReport::Entry> entries = report.GetEntries();
  const CString error = manager->GetLastPluginFramworkError();
  bool allRegistered = started;
  for (const DiscoveryReport::Entry& entry : entries)
    allRegistered = allRegistered && entry.mnOutcome == DiscoveryReport::REGISTERED;

  if (line.json) {
    JsonWriter json;
    json.BeginObject();
    json.Key("started").Value(started);
    json.Key("discovered").Value(report.HasRun());
    json.Key("folder").Value(report.GetFolder());
    json.Key("folderEntered").Value(report.IsFolderEntered());
    json.Key("lastError").Value(error);
    json.Key("candidates").BeginArray();
    for (const DiscoveryReport::Entry& entry : entries) {
      json.BeginObject();
      json.Key("file").Value(entry.msFile);
      json.Key("id").Value(entry.msID);
      json.Key("outcome").Value(DiscoveryReport::OutcomeName(entry.mnOutcome));
      json.Key("registered").Value(entry.mnOutcome == DiscoveryReport::REGISTERED);
      json.Key("explanation").Value(Explain(entry));
      json.Key("text").Value(entry.msText);
      json.EndObject();
    }
    json.EndArray().EndObject();
    Console::Prompt(Wide(json.Text()));
  } else if (!report.HasRun()) {
    Console::PrintError(L"pluginhost: the framework stopped before it looked for plug-ins: " +
                        (error.IsEmpty() ? CString(L"it gave no reason.") : error));
  } else {
    CString where = report.GetFolder();
    if (report.IsFolderEntered()) {
      // Discovery leaves the current directory at the folder it searched.
      wchar_t current[4096] = {};
      if (GetCurrentDirectoryW(4096, current) != 0 && where != current)
        where += CString(L" (") + current + L")";
    }
    Console::Print(L"Plug-in folder: " + where);
    if (!report.IsFolderEntered())
      Console::Print(L"  It cannot be entered (missing, or not a folder): the application's own folder was searched.");
    if (entries.empty())
      Console::Print(L"  No candidate descriptor (*.xml) was found.");
    for (const DiscoveryReport::Entry& entry : entries) {
      CString text = L"  " + entry.msFile + (entry.msID.IsEmpty() ? CString() : L" (" + entry.msID + L")") + L": " +
                     Explain(entry);
      if (!entry.msText.IsEmpty())
        text += L": " + entry.msText;
      Console::Print(text);
    }
    if (!started)
      Console::Print(L"The framework did not start: no plug-in could be registered.");
  }
  app.StopFramework();
  return allRegistered ? 0 : 1;
}
