// The scenario host: starts the framework the way a host application does, from the folder it
// was copied into, and prints what it finds in a stable text form.
//
//   ScenarioHost [--sta | --mta] [--window] [--twice] [--report] [--own-com-thread]
//                [--restore-directory] [--configuration=PATH]
//     --sta     enter a single-threaded COM apartment first
//     --mta     enter the multithreaded apartment first (and leave it at the very end), so that
//               a second release of the framework's own entry would show
//     --window  give Initialize a window, so that a stay-loaded plug-in can stay
//     --twice   call Initialize a second time
//     --report  print what discovery decided about each descriptor
//     --no-ownership-check   turn the file ownership check off before Initialize
//     --as-nobody  (POSIX, run as root) become the unprivileged user "nobody" first, whom the
//                  permissions of a folder hold back as they do not hold back root
//     --own-com-thread, --restore-directory, --configuration=PATH: the manager's start-up
//               options SetOwnComThread(true), SetRestoreCurrentDirectory(true),
//               SetConfigurationFile(PATH)
//
// Output, one item a line: the result of Initialize, the last error, the start-up failure that
// the report keeps (only when there is one), the current directory ("as at start" when it is the
// one the host started in), the calling thread's
// apartment, every record, the plug-in order, what is loaded; then the manager is deleted, and
// the apartment and the plug-ins' event log (DISCOVERY_LOG) follow.

#include "PluginManager.h"
#include "PluginMetadata.h"

#include "Platform/Com.h"
#include "Platform/Files.h"
#include "Platform/Resources.h"
#include "Platform/Window.h"

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <set>
#include <string>

namespace {

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// "label value", or the bare label for an empty value (no trailing blanks in the output).
void Field(const char* label, const std::string& value) {
  std::printf("  %s%s%s\n", label, value.empty() ? "" : " ", value.c_str());
}

template <typename Container>
std::string Join(const Container& items) {
  std::string out;
  for (const CString& item : items)
    out += (out.empty() ? "" : ",") + Utf8(item);
  return out;
}

// Probes without changing anything: a thread outside any apartment is entered and left again.
const char* Apartment() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (result == RPC_E_CHANGED_MODE)
    return "multithreaded";
  if (SUCCEEDED(result))
    CoUninitialize();
  return result == S_OK ? "none" : "single-threaded";
}

std::string CurrentDirectory() {
  wchar_t buffer[4096];
  const DWORD length = GetCurrentDirectoryW(4096, buffer);
  return length == 0 || length >= 4096 ? std::string("?") : Utf8(CString(buffer, static_cast<int>(length)));
}

std::string Icon(HICON icon) {
  int cx = 0, cy = 0;
  if (icon == nullptr)
    return "none";
  if (!GetIconSize(icon, &cx, &cy))
    return "unreadable";
  return std::to_string(cx) + "x" + std::to_string(cy);
}

void PrintRecord(const PluginMetadata& record) {
  std::printf("plugin %s\n", Utf8(record.GetID()).c_str());
  Field("name:", Utf8(record.GetName()));
  Field("description:", Utf8(record.GetDescription()));
  Field("caption:", Utf8(record.GetCaptionText()));
  Field("caption only on first page:", record.IsShowCaptionTextOnlyFirstPage() ? "yes" : "no");
  Field("icon:", Icon(record.GetIcon()));
  Field("libraries:", Join(record.GetDLLNames()));
  Field("forceload:", record.IsForceLoad() ? "yes" : "no");
  Field("stayloaded:", record.IsStayLoaded() ? "yes" : "no");
  std::string permissions;
  for (const auto& [granted, name] : {std::pair<bool, const char*>{record.CanRestart(), "restart"},
                                      {record.CanExitApp(), "exitapp"},
                                      {record.CanShutdown(), "shutdown"}}) {
    if (granted)
      permissions += (permissions.empty() ? "" : " ") + std::string(name);
  }
  Field("permissions:", permissions);
  Field("required:", Join(record.GetRequiredPlugins()));
  Field("recommended:", Join(record.GetRecommendedPlugins()));
}

}  // namespace

static bool BecomeNobody() {
#ifdef _WIN32
  return false;
#else
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
         setuid(nobody->pw_uid) == 0;
#endif
}

int main(int argc, char** argv) {
  std::set<std::string> options(argv + 1, argv + argc);
  if (options.count("--sta") && FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return 2;
  if (options.count("--mta") && FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
    return 2;
  std::unique_ptr<CWnd> window;
  if (options.count("--window")) {
    window.reset(new CWnd);
    const RECT rect{0, 0, 100, 100};
    if (!window->Create(nullptr, L"scenario host", WS_OVERLAPPEDWINDOW, rect, nullptr, 0))
      return 2;
  }

  if (options.count("--as-nobody") && !BecomeNobody())
    return 2;
  PluginManager* manager = PluginManager::Instance();
  if (manager == nullptr)
    return 2;
  if (options.count("--no-ownership-check") && manager->SetFileOwnershipCheck(false) != 0)
    return 2;
  // Shows whether a failure set a text at all.
  PluginManager::msLastError = L"(none)";
  // Start-up's options.
  if (options.count("--own-com-thread"))
    manager->SetOwnComThread(true);
  if (options.count("--restore-directory"))
    manager->SetRestoreCurrentDirectory(true);
  for (const std::string& option : options) {
    static const std::string kConfiguration = "--configuration=";
    if (option.compare(0, kConfiguration.size(), kConfiguration) == 0)
      manager->SetConfigurationFile(CString::FromUtf8(option.substr(kConfiguration.size())));
  }
  const std::string startDirectory = CurrentDirectory();

  std::printf("initialize: %d\n", manager->Initialize(window.get()));
  if (options.count("--twice")) {
    const auto before = manager->GetPluginRegistry().size();
    std::printf("second initialize: %d (registry %s)\n", manager->Initialize(window.get()),
                manager->GetPluginRegistry().size() == before ? "unchanged" : "changed");
  }
  std::printf("error: %s\n", Utf8(manager->GetLastPluginFramworkError()).c_str());
  HRESULT startupResult = 0;
  CString startupText;
  if (manager->GetDiscoveryReport().GetStartupFailure(startupResult, startupText))
    std::printf("start-up failure: 0x%08X %s\n", static_cast<unsigned int>(startupResult), Utf8(startupText).c_str());
  const std::string directory = CurrentDirectory();
  std::printf("directory: %s\n", directory == startDirectory ? "as at start" : directory.c_str());
  std::printf("apartment: %s\n", Apartment());
  for (const auto& entry : manager->GetPluginRegistry())
    PrintRecord(*entry.second);
  std::printf("order:%s%s\n", manager->GetPluginOrder().empty() ? "" : " ", Join(manager->GetPluginOrder()).c_str());
  const PluginMetadata* loaded = manager->GetLoadedPluginMetadata();
  std::printf("loaded: %s\n", loaded != nullptr ? Utf8(loaded->GetID()).c_str() : "none");
  if (options.count("--report")) {
    const DiscoveryReport& report = manager->GetDiscoveryReport();
    std::printf("report folder: %s (%s)\n", report.GetFolder().IsEmpty() ? "-" : Utf8(report.GetFolder()).c_str(),
                report.IsFolderEntered() ? "entered" : "not entered");
    if (!report.GetFolderText().IsEmpty())
      std::printf("report folder text: %s\n", Utf8(report.GetFolderText()).c_str());
    for (const DiscoveryReport::Entry& entry : report.GetEntries()) {
      std::printf("report: %s %s %s%s%s\n", Utf8(entry.msFile).c_str(),
                  entry.msID.IsEmpty() ? "-" : Utf8(entry.msID).c_str(),
                  Utf8(DiscoveryReport::OutcomeName(entry.mnOutcome)).c_str(), entry.msText.IsEmpty() ? "" : ": ",
                  Utf8(entry.msText).c_str());
    }
  }
  std::fflush(stdout);

  if (const char* log = std::getenv("DISCOVERY_LOG"))
    std::ofstream(log, std::ios::app) << "host deletes the manager\n";
  delete manager;
  std::printf("after delete: apartment %s\n", Apartment());
  if (options.count("--mta"))
    CoUninitialize();
  if (window)
    window->DestroyWindow();

  if (const char* log = std::getenv("DISCOVERY_LOG")) {
    std::ifstream in(log);
    std::string line;
    std::printf("log:\n");
    while (std::getline(in, line))
      std::printf("  %s\n", line.c_str());
  }
  return 0;
}
