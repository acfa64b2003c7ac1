/*
 * Turns what the plug-in framework knows about plug-ins into console lines, JSON members and
 * explanations of failures, for the commands to share. The text and JSON paths run side by side
 * over the same metadata and discovery records, one ending in Console and the other in a
 * JsonWriter that the caller owns. The wording for a discovery outcome is built in one place, so a
 * check of a folder and a failed lookup by id give the same reason. Apart from the session,
 * nothing here keeps state: the functions work on a manager or record passed in, so a command
 * first needs a started session or a child's report.
 */
#include "CommandCommon.h"

#include "Console.h"
#include "Json.h"

#include "ErrorLibrary.h"
#include "PluginFrameworkVersion.h"

#include "Platform/Resources.h"

#include <string>

namespace {

// Gives for example "32x32". A missing icon and one whose size cannot be read both give "none";
// the null test comes first, so GetIconSize never gets a null handle.
CString IconSize(HICON icon) {
  int cx = 0, cy = 0;
  if (icon == nullptr || !GetIconSize(icon, &cx, &cy))
    return L"none";
  CString text;
  text.Format(L"%dx%d", cx, cy);
  return text;
}

// These words are for the text output only. WritePlugin writes the same three properties as
// booleans under its own keys, so a new flag has to be added in both places, as does a new
// permission below.
std::list<CString> Flags(const PluginMetadata& record) {
  std::list<CString> flags;
  if (record.IsForceLoad())
    flags.push_back(L"forceload");
  if (record.IsStayLoaded())
    flags.push_back(L"stayloaded");
  if (record.IsShowCaptionTextOnlyFirstPage())
    flags.push_back(L"caption-only-on-first-page");
  return flags;
}

std::list<CString> Permissions(const PluginMetadata& record) {
  std::list<CString> permissions;
  if (record.CanRestart())
    permissions.push_back(L"restart");
  if (record.CanExitApp())
    permissions.push_back(L"exit-application");
  if (record.CanShutdown())
    permissions.push_back(L"shutdown");
  return permissions;
}

// The returned pointer points into entries, which the caller supplies so that the list outlives
// the call; it must not be used once that list is changed or gone. Where several unregistered
// descriptors carry the id, the first one in the report's order is given.
const DiscoveryReport::Entry* FindCandidate(PluginManager& manager, const CString& id,
                                            std::list<DiscoveryReport::Entry>& entries) {
  entries = manager.GetDiscoveryReport().GetEntries();
  for (const DiscoveryReport::Entry& entry : entries)
    if (entry.msID == id && entry.mnOutcome != DiscoveryReport::OUTCOME_REGISTERED)
      return &entry;
  return nullptr;
}

}  // namespace

CString Wide(const std::string& text) { return CString::FromUtf8(text); }

CString Join(const std::list<CString>& items, const wchar_t* none) {
  if (items.empty())
    return none;
  CString text;
  for (const CString& item : items) {
    // The separator depends on the text so far, not on the position, so empty items at the front
    // leave no stray comma: "", "a", "b" gives "a, b".
    if (!text.IsEmpty())
      text += L", ";
    text += item;
  }
  return text;
}

// The manager gives at most one loaded plug-in here, and null counts as none loaded.
bool IsLoaded(PluginManager& manager, const CString& id) {
  const PluginMetadata* loaded = manager.GetLoadedPluginMetadata();
  return loaded != nullptr && loaded->GetID() == id;
}

void WritePlugin(JsonWriter& json, const PluginMetadata& record, bool loaded,
                 const std::function<void(JsonWriter&)>& extra) {
  json.BeginObject();
  json.Key("id").Value(record.GetID());
  json.Key("name").Value(record.GetName());
  json.Key("description").Value(record.GetDescription());
  json.Key("caption").Value(record.GetCaptionText());
  json.Key("icon");
  int cx = 0, cy = 0;
  // The key is already written, so a value has to follow in either case: an object with both
  // sizes, or null when there is no icon or its size cannot be read.
  if (record.GetIcon() != nullptr && GetIconSize(record.GetIcon(), &cx, &cy))
    json.BeginObject().Key("width").Value(cx).Key("height").Value(cy).EndObject();
  else
    json.Null();
  json.Key("flags").BeginObject();
  json.Key("forceLoad").Value(record.IsForceLoad());
  json.Key("stayLoaded").Value(record.IsStayLoaded());
  json.Key("captionOnlyOnFirstPage").Value(record.IsShowCaptionTextOnlyFirstPage());
  json.EndObject();
  json.Key("permissions").BeginObject();
  json.Key("restart").Value(record.CanRestart());
  json.Key("exitApplication").Value(record.CanExitApp());
  json.Key("shutdown").Value(record.CanShutdown());
  json.EndObject();
  json.Key("required").Strings(record.GetRequiredPlugins());
  json.Key("recommended").Strings(record.GetRecommendedPlugins());
  json.Key("libraries").Strings(record.GetDLLNames());
  json.Key("loaded").Value(loaded);
  // An empty function tests false, and calling it would throw. It runs before the object is
  // closed, so its members join the plug-in's own; it must close whatever it opens itself.
  if (extra)
    extra(json);
  json.EndObject();
}

void PrintPlugin(PluginManager& manager, const PluginMetadata& record, bool libraries) {
  CString head = L"  " + record.GetID() + L": " + record.GetName();
  if (IsLoaded(manager, record.GetID()))
    head += L"   [loaded]";
  Console::Print(head);
  Console::Print(L"      " + record.GetDescription());
  Console::Print(L"      caption: " + (record.GetCaptionText().IsEmpty() ? CString(L"-") : record.GetCaptionText()) +
                 L"   icon: " + IconSize(record.GetIcon()));
  Console::Print(L"      flags: " + Join(Flags(record)) + L"   permissions: " + Join(Permissions(record), L"none"));
  Console::Print(L"      requires: " + Join(record.GetRequiredPlugins()) +
                 L"   recommends: " + Join(record.GetRecommendedPlugins()));
  if (libraries) {
    // Join takes a list, so the set is copied; the names therefore appear in the set's order and
    // without duplicates.
    const std::set<CString> names = record.GetDLLNames();
    Console::Print(L"      libraries: " + Join(std::list<CString>(names.begin(), names.end())));
  }
}

void PrintList(PluginManager& manager) {
  // An id in the order for which the manager has no metadata is passed over without a message.
  for (const CString& id : manager.GetPluginOrder())
    if (const PluginMetadata* record = manager.GetPluginMetadata(id))
      PrintPlugin(manager, *record, false);
}

CString DescribeXmlProblem(const DiscoveryReport::XmlProblem& problem) {
  CString text = problem.msReason.IsEmpty() ? CString(L"the XML parser gave no reason") : problem.msReason;
  // Columns count from 1; a parser that names none gives 0.
  if (problem.mnLine > 0) {
    CString where;
    if (problem.mnColumn > 0)
      where.Format(L" (line %ld, column %ld)", problem.mnLine, problem.mnColumn);
    else
      where.Format(L" (line %ld)", problem.mnLine);
    text += where;
  }
  return text;
}

// The texts also serve as the end of the sentence "Its descriptor ... was" in UnknownPlugin, so
// each one for an unregistered candidate has to read well after "was". The framework's own text is
// not included, except that it decides the wording for an unreadable file; callers append it.
CString Explain(const DiscoveryReport::Entry& entry) {
  switch (entry.mnOutcome) {
    case DiscoveryReport::OUTCOME_REGISTERED:
      // The case with a factory has to be tested first, because the next test looks at
      // mbGivesNoObject alone and would claim that there is no factory.
      if (entry.mbGivesNoObject && entry.mbHasFactory)
        return L"registered, but it cannot be loaded: its factory gave no plug-in object (it returned none or "
               L"the plug-in's constructor failed), so its name is empty";
      if (entry.mbGivesNoObject)
        return L"registered, but it cannot be loaded: none of its libraries gives a plug-in object (it has no "
               L"factory), so its name is empty";
      return L"registered";
    case DiscoveryReport::OUTCOME_UNREADABLE:
      // Refused before any parser saw it (nobody else's file is read): the framework's text,
      // which follows, says why.
      if (entry.mXml.msReason.IsEmpty() && !entry.msText.IsEmpty())
        return L"not read";
      // Also reached when both the reason and the framework's text are empty; DescribeXmlProblem
      // then says that the parser gave no reason.
      return L"not read: " + DescribeXmlProblem(entry.mXml);
    case DiscoveryReport::OUTCOME_NOID:
      return L"skipped: no \"plugin\" element with a non-empty \"id\"";
    case DiscoveryReport::OUTCOME_DUPLICATEID:
      return L"skipped: an earlier file already registered the id \"" + entry.msID + L"\"";
    case DiscoveryReport::OUTCOME_INACTIVEDESCRIPTOR:
      return L"skipped: the descriptor does not say active=\"yes\"";
    case DiscoveryReport::OUTCOME_INACTIVECONFIGURATION:
      return L"skipped: plugins.xml does not mark the id \"" + entry.msID + L"\" active";
    case DiscoveryReport::OUTCOME_NOLIBRARY:
      return L"rejected: the descriptor names no library (no \"dll\" element with a \"name\")";
    case DiscoveryReport::OUTCOME_REJECTED:
      return L"rejected";
    default:
      return L"not registered";
  }
}

void PrintUnknownPrerequisites(PluginManager& manager, const CString& id) {
  for (const DiscoveryReport::UnknownPrerequisite& u : manager.GetDiscoveryReport().GetUnknownPrerequisites()) {
    if (!id.IsEmpty() && u.msPlugin != id)
      continue;
    Console::Print(L"      warning: plugins.xml names \"" + u.msMissing + L"\" as " +
                   (u.mbRequired ? L"required" : L"recommended") + L" by \"" + u.msPlugin +
                   L"\", but no plug-in with that id is registered; the framework drops it.");
  }
}

// A registered plug-in that gives no object is not counted, although the check command treats it
// as a problem.
int NotRegistered(PluginManager& manager) {
  int count = 0;
  for (const DiscoveryReport::Entry& entry : manager.GetDiscoveryReport().GetEntries())
    if (entry.mnOutcome != DiscoveryReport::OUTCOME_REGISTERED)
      ++count;
  return count;
}

int UnknownPlugin(PluginManager& manager, const CString& id) {
  Console::PrintError(L"pluginhost: there is no registered plug-in with the id \"" + id + L"\".");
  // Has to live as long as entry, which points into it.
  std::list<DiscoveryReport::Entry> entries;
  if (const DiscoveryReport::Entry* entry = FindCandidate(manager, id, entries)) {
    CString text = L"  Its descriptor " + entry->msFile + L" was " + Explain(*entry);
    if (!entry->msText.IsEmpty())
      text += L": " + entry->msText;
    Console::PrintError(text);
  }
  Console::PrintError(L"  Registered plug-ins: " + Join(manager.GetPluginOrder(), L"none"));
  return 1;
}

// Two codes have a meaning of their own; any other is reported as a window that could not be
// created, with its number, so a new kind of load error needs its own branch here.
int ExplainLoadFailure(PluginManager& manager, const CString& id, int code) {
  CString why;
  if (code == ErrorLibrary::DLLMISSING)
    why = L"one of its libraries did not load";
  else if (code == ErrorLibrary::NOTSUCCESSFUL)
    why = L"its libraries gave no plug-in object, or its thread did not start";
  else
    why.Format(L"its window could not be created (code %d)", code);
  Console::PrintError(L"pluginhost: the plug-in \"" + id + L"\" could not be loaded: " + why + L".");
  const CString text = manager.GetLastPluginFramworkError();
  if (!text.IsEmpty())
    Console::PrintError(L"  The framework's last error: " + text);
  return 1;
}

// The presenter is installed before the windows and the framework are created, so it is in place
// while they start. A failure to create the windows returns before the framework is touched and
// leaves manager null, so manager may be used only after true.
bool Session::Start(bool quiet) {
  InstallMessageBoxPresenter();
  if (!app.CreateWindows())
    return false;
  manager = app.StartFramework(CString(), quiet);
  return manager != nullptr;
}

// Writes a key and its value, so the caller must have an object open; the same holds for
// WriteUnknownPrerequisites.
void WriteFramework(JsonWriter& json) {
  json.Key("framework").BeginObject();
  json.Key("version").Value(PluginFrameworkVersion());
  json.Key("interface").Value(static_cast<long long>(PluginFrameworkInterfaceVersion()));
  json.Key("buildKey").Value(PluginFrameworkBuildKey());
  json.EndObject();
}

// With nothing to report the array is still written, empty, so a reader can rely on the key.
void WriteUnknownPrerequisites(JsonWriter& json, const std::list<DiscoveryReport::UnknownPrerequisite>& unknown) {
  json.Key("unknownPrerequisites").BeginArray();
  for (const DiscoveryReport::UnknownPrerequisite& u : unknown) {
    json.BeginObject();
    json.Key("plugin").Value(u.msPlugin);
    json.Key("kind").Value(u.mbRequired ? L"required" : L"recommended");
    json.Key("id").Value(u.msMissing);
    json.EndObject();
  }
  json.EndArray();
}

// The text already ends with a line break, so it should be written by something that adds none.
CString VersionText() {
  // The framework that runs may be another than the one pluginhost was built against.
  const std::string text = std::string("pluginhost ") + PLUGINFRAMEWORK_VERSION_STRING + "\nframework " +
                           PluginFrameworkVersion() + ", interface " +
                           std::to_string(PluginFrameworkInterfaceVersion()) + "\nbuild key: " +
                           PluginFrameworkBuildKey() + "\n";
  return CString::FromUtf8(text);
}
