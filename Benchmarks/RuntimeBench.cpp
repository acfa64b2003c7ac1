// The plug-in runtime against the bare work it is made of:
//   RequestRoundTrip   a plug-in's RequestStart until its OnStart runs (plug-in -> manager UI
//                      thread, sender check, -> plug-in)        vs FloorTwoHops
//   StatusQuery        status query posted to the plug-in until its answer arrives
//                                                              vs FloorTwoHops
//   LoadUnloadCycle    LoadPlugin + UnloadLoadedPlugin of a small plug-in with a window
//                                                              vs FloorLoadUnloadCycle
//   RequestRoundTripC, LoadUnloadCycleC  the same for the same plug-in written against the C
//                      plug-in interface (RuntimePluginC.c), in the same run: its requests and
//                      callbacks go through the framework's table and the adapter
//   FloorTwoHops       two mutex + condition-variable hops between two threads
//   FloorLoadUnloadCycle  dlopen + dlsym + create + thread start + quit + join + delete +
//                      dlclose of the same library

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

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <thread>

namespace {

// The host: application object, main window and view on the benchmark's thread, a manager with
// its UI thread and the plain test plug-in registered.
struct Host {
  Host() {
    app = new CWinApp(L"RuntimeBench");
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
  PluginManager* manager;
};

Host& TheHost() {
  static Host* host = new Host;
  return *host;
}

void RoundTripsOf(benchmark::State& state, const wchar_t* id) {
  Host& host = TheHost();
  host.manager->LoadPlugin(id, &host.view);
  constexpr int kBatch = 2000;
  int batches = 0;
  for (auto _ : state) {
    RecorderClear();
    host.manager->PostPluginMessage(RUNTIME_COMMAND_MSG, CMD_PING_LOOP, kBatch);
    if (!RecorderWaitFor("pings-done", 1, 60000)) {
      state.SkipWithError("the pings did not come back");
      break;
    }
    ++batches;
  }
  state.counters["per_round_trip"] =
      benchmark::Counter(static_cast<double>(batches) * kBatch, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  host.manager->UnloadLoadedPlugin(false);
  RecorderClear();
}
void RequestRoundTrip(benchmark::State& state) { RoundTripsOf(state, L"plain"); }
void RequestRoundTripC(benchmark::State& state) { RoundTripsOf(state, L"plainc"); }
BENCHMARK(RequestRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RequestRoundTripC)->UseRealTime()->Unit(benchmark::kMillisecond);

void StatusQuery(benchmark::State& state) {
  Host& host = TheHost();
  host.manager->LoadPlugin(L"plain", &host.view);
  // The answers come to this thread, which stands in for the manager UI thread.
  ManagerTestAccess::SetManagerUIThread(host.app);
  const UINT answer = MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG;
  HWND threadOnly = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
  for (auto _ : state) {
    host.manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG, 0, 0);
    MSG msg;
    GetMessageW(&msg, threadOnly, answer, answer);
    benchmark::DoNotOptimize(msg.lParam);
  }
  state.counters["per_round_trip"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  host.manager->UnloadLoadedPlugin(false);
  RecorderClear();
}
BENCHMARK(StatusQuery)->UseRealTime()->Unit(benchmark::kMicrosecond);

void CyclesOf(benchmark::State& state, const wchar_t* id) {
  Host& host = TheHost();
  for (auto _ : state) {
    host.manager->LoadPlugin(id, &host.view);
    host.manager->UnloadLoadedPlugin(false);
    RecorderClear();
  }
  state.counters["per_cycle"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void LoadUnloadCycle(benchmark::State& state) { CyclesOf(state, L"plain"); }
void LoadUnloadCycleC(benchmark::State& state) { CyclesOf(state, L"plainc"); }
BENCHMARK(LoadUnloadCycle)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadUnloadCycleC)->UseRealTime()->Unit(benchmark::kMicrosecond);


void FloorTwoHops(benchmark::State& state) {
  Hop there, back;
  std::thread echo([&] {
    for (int item; (item = there.Take()) >= 0;)
      back.Put(item);
  });
  for (auto _ : state) {
    there.Put(1);
    benchmark::DoNotOptimize(back.Take());
  }
  there.Put(-1);
  echo.join();
  state.counters["per_round_trip"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FloorTwoHops)->UseRealTime()->Unit(benchmark::kMicrosecond);

void FloorLoadUnloadCycle(benchmark::State& state) {
  TheHost();
  for (auto _ : state) {
    void* library = dlopen(RT_LIB_PLAIN, RTLD_NOW | RTLD_LOCAL);
    auto factory = reinterpret_cast<PluginFactory>(dlsym(library, PLUGIN_FACTORY_NAME));
    AbstractPlugin* plugin = factory();
    plugin->m_bAutoDelete = FALSE;
    plugin->CreateThread(0, 0, nullptr);
    PostThreadMessageW(plugin->m_nThreadID, WM_QUIT, 0, 0);
    WaitForSingleObject(plugin->m_hThread, INFINITE);
    delete plugin;
    dlclose(library);
    RecorderClear();
  }
  state.counters["per_cycle"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FloorLoadUnloadCycle)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
