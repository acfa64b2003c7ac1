// The two runtime figures of RuntimeBench for a build without Google Benchmark (Windows):
//   request round trip:  a plug-in's RequestStart until its OnStart runs (plug-in -> manager UI
//                        thread, sender check, -> plug-in), per round trip, beside both floors
//                        of two hops: a mutex + condition-variable hand-off between two threads
//                        (HandOff.h) and the system's PostThreadMessageW to a thread waiting in
//                        GetMessageW (SystemHop.h);
//   load/unload cycle:   LoadPlugin + UnloadLoadedPlugin of the plain test plug-in with its
//                        window, beside LoadLibraryExW + GetProcAddress + create + thread start +
//                        quit + wait + delete + FreeLibrary of the same library, and beside that
//                        bare cycle with the plug-in's own window work added (its
//                        CreatePluginWindow and the destroy message its window gets), which the
//                        manager does for every plug-in with a window;
// and both again for the same plug-in written against the C plug-in interface (RuntimePluginC.c),
// beside the C++ one's; measured in the same binary, in interleaved rounds (Timing.h); within a
// round the kinds of cycle take turns.
//   RuntimeTiming [round trips] [cycles] [rounds]   (default 10000 round trips, 200 cycles, 5 rounds)
//
// Under Wine every message call and every wait goes to its server, so the calls of a path can be
// counted: run the prefix's server in the foreground with its requests logged
// (WINEPREFIX=... wineserver -f -d1 2>log), run a short "RuntimeTiming 2000 1 1" and count each
// thread's requests in the log. A request round trip makes four on each of the two threads
// (get_message with the message, send_message to post on, get_message that finds nothing,
// select to sleep), as the system hop does.

#include "AbstractPlugin.h"
#include "ManagerTestAccess.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginSDK.h"
#include "HandOff.h"
#include "PingsDone.h"
#include "Recorder.h"
#include "SystemHop.h"
#include "Timing.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using Timing::Clock;
using Timing::MicrosecondsPer;

// The host: application object, main window and view on this thread, a manager with its UI
// thread and the plain test plug-in registered.
struct Host {
  Host() : app(new CWinApp(L"RuntimeTiming")) {
    const RECT rect{0, 0, 800, 600};
    mainWindow.Create(nullptr, L"host", WS_OVERLAPPEDWINDOW, rect, nullptr, 0);
    view.Create(nullptr, L"view", WS_CHILD, rect, &mainWindow, 1);
    app->m_pMainWnd = &mainWindow;
    manager = PluginManager::Instance();
    ManagerTestAccess::Start(*manager);
    TestPluginRecord record;
    record.id = L"plain";
    record.name = L"Plain";
    record.libraries = {CString::FromUtf8(RT_LIB_PLAIN)};
    ManagerTestAccess::Register(*manager, record);
    record.id = L"plainc";
    record.libraries = {CString::FromUtf8(RT_LIB_PLAINC)};
    ManagerTestAccess::Register(*manager, record);
  }
  CWinApp* app;
  CWnd mainWindow;
  CView view;
  PluginManager* manager = nullptr;
};

// Round trips in batches, as RuntimeBench makes them: the plug-in's OnStart asks for the next.
bool RequestRoundTrips(Host& host, const wchar_t* id, long batches, long batch, Clock::duration& elapsed) {
  if (host.manager->LoadPlugin(id, &host.view) != ErrorLibrary::SUCCESSFUL)
    return false;
  bool answered = true;
  const auto start = Clock::now();
  for (long i = 0; i < batches && answered; ++i) {
    RecorderClear();
    host.manager->PostPluginMessage(RUNTIME_COMMAND_MSG, CMD_PING_LOOP, batch);
    answered = PingsDone();
  }
  elapsed = Clock::now() - start;
  host.manager->UnloadLoadedPlugin(false);
  RecorderClear();
  return answered;
}


// One LoadPlugin + UnloadLoadedPlugin, its time added to elapsed.
bool LoadUnloadCycle(Host& host, const wchar_t* id, Clock::duration& elapsed) {
  const auto start = Clock::now();
  const bool loaded = host.manager->LoadPlugin(id, &host.view) == ErrorLibrary::SUCCESSFUL;
  host.manager->UnloadLoadedPlugin(false);
  RecorderClear();
  elapsed += Clock::now() - start;
  return loaded;
}

// One bare cycle, its time added to elapsed. With parent, the plug-in's own window work too: its
// CreatePluginWindow, and the destroy message the manager sends its window.
bool BareCycle(Clock::duration& elapsed, CWnd* parent) {
  static const std::wstring path = std::filesystem::u8path(RT_LIB_PLAIN).wstring();
  const auto start = Clock::now();
  HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  auto factory =
      library != nullptr ? reinterpret_cast<PluginFactory>(::GetProcAddress(library, PLUGIN_FACTORY_NAME)) : nullptr;
  AbstractPlugin* plugin = factory != nullptr ? factory() : nullptr;
  if (plugin == nullptr) {
    if (library != nullptr)
      ::FreeLibrary(library);
    return false;
  }
  plugin->m_bAutoDelete = FALSE;
  plugin->CreateThread(0, 0, nullptr);
  if (parent != nullptr && plugin->CreatePluginWindow(parent) == ErrorLibrary::SUCCESSFUL)
    ::SendMessageW(plugin->GetWindowHandle(), MessageLibrary::UWM_MGRTOPLGWND_DESTROY_MSG, 0, 0);
  ::PostThreadMessageW(plugin->m_nThreadID, WM_QUIT, 0, 0);
  WaitForSingleObject(plugin->m_hThread, INFINITE);
  delete plugin;
  ::FreeLibrary(library);
  RecorderClear();
  elapsed += Clock::now() - start;
  return true;
}

// cycles of the three kinds, taken in turn one by one, so that a change in the machine's load
// meets all three alike.
bool Cycles(Host& host, long cycles, Clock::duration& framework, Clock::duration& bare, Clock::duration& withWindow,
            Clock::duration& frameworkC) {
  framework = bare = withWindow = frameworkC = Clock::duration{};
  for (long i = 0; i < cycles; ++i) {
    if (!LoadUnloadCycle(host, L"plain", framework) || !BareCycle(bare, nullptr) ||
        !BareCycle(withWindow, &host.view) || !LoadUnloadCycle(host, L"plainc", frameworkC))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const long roundTrips = argc > 1 ? std::atol(argv[1]) : 10000;
  const long cycles = argc > 2 ? std::atol(argv[2]) : 200;
  const long repeats = argc > 3 ? std::atol(argv[3]) : 5;
  constexpr long kBatch = 2000;
  if (roundTrips < kBatch || cycles <= 0 || repeats <= 0) {
    std::fprintf(stderr, "usage: RuntimeTiming [round trips, at least %ld] [cycles] [rounds]\n", kBatch);
    return 2;
  }
  const long batches = roundTrips / kBatch;
  const long trips = batches * kBatch;
  Host host;
  Clock::duration requests{}, requestsC{}, loads{}, loadsC{}, floorLoads{}, windowLoads{}, ignored{};

  // Warm every path once, so that first-use costs stay out of the figures.
  for (const wchar_t* id : {L"plain", L"plainc"}) {
    if (!RequestRoundTrips(host, id, 1, kBatch, ignored)) {
      std::fprintf(stderr, "RuntimeTiming: the test plug-in %ls did not load or answer its requests\n", id);
      return 1;
    }
  }
  if (!Cycles(host, cycles / 10 + 1, ignored, ignored, ignored, ignored)) {
    std::fprintf(stderr, "RuntimeTiming: a load/unload cycle of the test plug-ins failed\n");
    return 1;
  }
  HandOffRoundTrips(roundTrips / 10 + 1);
  SystemRoundTrips(roundTrips / 10 + 1);

  Timing::Series request{"request round trip"}, cvTwo{"2 cv hops"}, systemTwo{"2 system hops"},
      cycle{"load/unload cycle"}, floorCycle{"bare cycle"}, windowCycle{"bare + window"},
      requestC{"C plug-in's request round trip"}, cycleC{"C plug-in's load/unload cycle"};
  for (long r = 0; r < repeats; ++r) {
    cvTwo.Add(MicrosecondsPer(HandOffRoundTrips(trips), trips));
    systemTwo.Add(MicrosecondsPer(SystemRoundTrips(trips), trips));
    if (!RequestRoundTrips(host, L"plain", batches, kBatch, requests) ||
        !RequestRoundTrips(host, L"plainc", batches, kBatch, requestsC) ||
        !Cycles(host, cycles, loads, floorLoads, windowLoads, loadsC)) {
      std::fprintf(stderr, "RuntimeTiming: the plain test plug-in did not load or answer\n");
      return 1;
    }
    windowCycle.Add(MicrosecondsPer(windowLoads, cycles));
    request.Add(MicrosecondsPer(requests, trips));
    cycle.Add(MicrosecondsPer(loads, cycles));
    floorCycle.Add(MicrosecondsPer(floorLoads, cycles));
    requestC.Add(MicrosecondsPer(requestsC, trips));
    cycleC.Add(MicrosecondsPer(loadsC, cycles));
  }
  std::printf("medians of %ld rounds (%ld round trips, %ld cycles each); ratio of the medians (lowest-highest round)\n",
              repeats, trips, cycles);
  Timing::Report(request, {&cvTwo, &systemTwo});
  Timing::Report(cycle, {&floorCycle, &windowCycle});
  // The C form against the same plug-in in C++.
  Timing::Report(requestC, {&request});
  Timing::Report(cycleC, {&cycle});
  std::printf("rounds:\n");
  Timing::ReportRounds({&request, &cvTwo, &systemTwo, &cycle, &floorCycle, &windowCycle, &requestC, &cycleC});
  ManagerTestAccess::Stop(*host.manager);
  delete host.manager;
  return 0;
}
