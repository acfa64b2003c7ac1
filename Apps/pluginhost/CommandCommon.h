#pragma once
// What pluginhost's commands share: the start of a session with the framework, a plug-in's
// record as text and as JSON, and failures explained in a person's words.

#include "HostApp.h"

#include "DiscoveryReport.h"
#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/String.h"

#include <functional>
#include <list>
#include <set>
#include <string>

class JsonWriter;

CString Wide(const std::string& text);

// The items separated by commas, or none when there are none.
CString Join(const std::list<CString>& items, const wchar_t* none = L"-");

bool IsLoaded(PluginManager& manager, const CString& id);

// One plug-in's record as a JSON object; extra writes further members into it.
// "framework": the running framework's version, interface version and build key.
void WriteFramework(JsonWriter& json);
// "unknownPrerequisites": each <required> or <recommended> id that names no registered plug-in.
void WriteUnknownPrerequisites(JsonWriter& json, const std::list<DiscoveryReport::UnknownPrerequisite>& unknown);
// pluginhost's version and the running framework's, for --version.
CString VersionText();

void WritePlugin(JsonWriter& json, const PluginMetadata& record, bool loaded,
                 const std::function<void(JsonWriter&)>& extra = nullptr);

// One plug-in's record as indented lines, with its libraries when asked.
void PrintPlugin(PluginManager& manager, const PluginMetadata& record, bool libraries);

// Every registered plug-in, in the configured order.
void PrintList(PluginManager& manager);

// Why discovery did not register a candidate, in a person's words; the framework's own text
// follows where it has one.
CString Explain(const DiscoveryReport::Entry& entry);
// The XML parser's reason with its line and column, where it gave them.
CString DescribeXmlProblem(const DiscoveryReport::XmlProblem& problem);
// The configuration's <required> and <recommended> ids of plug-in id (all plug-ins when id is
// empty) that name no registered plug-in, one warning line each.
void PrintUnknownPrerequisites(PluginManager& manager, const CString& id);
// Candidates that discovery did not register.
int NotRegistered(PluginManager& manager);

// Each says on standard error what went wrong and returns the exit status 1.
int UnknownPlugin(PluginManager& manager, const CString& id);
int ExplainLoadFailure(PluginManager& manager, const CString& id, int code);

// The common start of the commands that load plug-ins.
struct Session {
  CHostApp app;
  PluginManager* manager = nullptr;

  // Creates the windows and starts the framework; false (explained) when either fails.
  bool Start(bool quiet = false);
};
