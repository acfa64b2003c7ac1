// The two runtime figures of RuntimeBench for a build without Google Benchmark (Windows):
//   request round trip:  a plug-in's RequestStart until its OnStart runs (plug-in -> manager UI
//                        thread, sender check, -> plug-in), per round trip, beside two mutex +
//                        condition-variable hops between two threads;
//   load/unload cycle:   LoadPlugin + UnloadLoadedPlugin of the plain test plug-in with its
//                        window, beside LoadLibraryExW + GetProcAddress + create + thread start +
//                        quit + wait + delete + FreeLibrary of the same library;
// each with the ratio of the two, measured in the same binary. Prints one line per figure.
//   RuntimeTiming [round trips] [cycles]     (default 20000 round trips, 300 cycles)

#include "AbstractPlugin.h"
#include "ManagerTestAccess.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginSDK.h"
#include "HandOff.h"
#include "Recorder.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(Clock::duration elapsed, long count) {
  return std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(count);
}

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
  }
  CWinApp* app;
  CWnd mainWindow;
  CView view;
  PluginManager* manager = nullptr;
};

// Round trips in batches, as RuntimeBench makes them: the plug-in's OnStart asks for the next.
bool RequestRoundTrips(Host& host, long batches, long batch, Clock::duration& elapsed) {
  if (host.manager->LoadPlugin(L"plain", &host.view) != ErrorLibrary::SUCCESSFUL)
    return false;
  bool answered = true;
  const auto start = Clock::now();
  for (long i = 0; i < batches && answered; ++i) {
    RecorderClear();
    host.manager->PostPluginMessage(RUNTIME_COMMAND_MSG, CMD_PING_LOOP, batch);
    answered = RecorderWaitFor("pings-done", 1, 60000) != 0;
  }
  elapsed = Clock::now() - start;
  host.manager->UnloadLoadedPlugin(false);
  RecorderClear();
  return answered;
}


Clock::duration FloorTwoHops(long rounds) {
  Hop there, back;
  std::thread echo([&] {
    for (int item; (item = there.Take()) >= 0;)
      back.Put(item);
  });
  long sum = 0;
  const auto start = Clock::now();
  for (long i = 0; i < rounds; ++i) {
    there.Put(1);
    sum += back.Take();
  }
  const auto elapsed = Clock::now() - start;
  there.Put(-1);
  echo.join();
  if (sum != rounds)
    std::fprintf(stderr, "RuntimeTiming: a hop was lost\n");
  return elapsed;
}

bool LoadUnloadCycles(Host& host, long cycles, Clock::duration& elapsed) {
  bool loaded = true;
  const auto start = Clock::now();
  for (long i = 0; i < cycles && loaded; ++i) {
    loaded = host.manager->LoadPlugin(L"plain", &host.view) == ErrorLibrary::SUCCESSFUL;
    host.manager->UnloadLoadedPlugin(false);
    RecorderClear();
  }
  elapsed = Clock::now() - start;
  return loaded;
}

bool FloorLoadUnloadCycles(long cycles, Clock::duration& elapsed) {
  const std::wstring path = std::filesystem::u8path(RT_LIB_PLAIN).wstring();
  const auto start = Clock::now();
  for (long i = 0; i < cycles; ++i) {
    HMODULE library = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    auto factory = library != nullptr ? reinterpret_cast<PluginFactory>(::GetProcAddress(library, "CreatePlugin"))
                                      : nullptr;
    AbstractPlugin* plugin = factory != nullptr ? factory() : nullptr;
    if (plugin == nullptr) {
      if (library != nullptr)
        ::FreeLibrary(library);
      return false;
    }
    plugin->m_bAutoDelete = FALSE;
    plugin->CreateThread(0, 0, nullptr);
    ::PostThreadMessageW(plugin->m_nThreadID, WM_QUIT, 0, 0);
    WaitForSingleObject(plugin->m_hThread, INFINITE);
    delete plugin;
    ::FreeLibrary(library);
    RecorderClear();
  }
  elapsed = Clock::now() - start;
  return true;
}

void Report(const char* figure, double us, const char* floor, double floorUs) {
  std::printf("%-20s %10.1f us   %-22s %8.1f us   ratio %6.2f\n", figure, us, floor, floorUs, us / floorUs);
}

}  // namespace

int main(int argc, char** argv) {
  const long roundTrips = argc > 1 ? std::atol(argv[1]) : 20000;
  const long cycles = argc > 2 ? std::atol(argv[2]) : 300;
  constexpr long kBatch = 2000;
  if (roundTrips < kBatch || cycles <= 0) {
    std::fprintf(stderr, "usage: RuntimeTiming [round trips, at least %ld] [cycles]\n", kBatch);
    return 2;
  }
  const long batches = roundTrips / kBatch;
  Host host;
  Clock::duration requests{}, loads{}, floorLoads{}, ignored{};

  // Warm every path once, so that first-use costs stay out of the figures.
  if (!RequestRoundTrips(host, 1, kBatch, ignored) || !LoadUnloadCycles(host, cycles / 10 + 1, ignored) ||
      !FloorLoadUnloadCycles(cycles / 10 + 1, ignored)) {
    std::fprintf(stderr, "RuntimeTiming: the plain test plug-in did not load or answer\n");
    return 1;
  }
  FloorTwoHops(roundTrips / 10 + 1);

  const Clock::duration hops = FloorTwoHops(batches * kBatch);
  if (!RequestRoundTrips(host, batches, kBatch, requests) || !LoadUnloadCycles(host, cycles, loads) ||
      !FloorLoadUnloadCycles(cycles, floorLoads)) {
    std::fprintf(stderr, "RuntimeTiming: the plain test plug-in did not load or answer\n");
    return 1;
  }
  Report("request round trip", MicrosecondsPer(requests, batches * kBatch), "floor two hops",
         MicrosecondsPer(hops, batches * kBatch));
  Report("load/unload cycle", MicrosecondsPer(loads, cycles), "floor load/unload", MicrosecondsPer(floorLoads, cycles));
  ManagerTestAccess::Stop(*host.manager);
  delete host.manager;
  return 0;
}
