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
//   UnloadUnderFlood   UnloadLoadedPlugin of the counter sample while a second thread posts start
//                      and stop to it without pause (arg: the posts made before the unload)
//                                                              vs UnloadIdle
//   UnloadIdle         UnloadLoadedPlugin of the counter sample, counting, with nothing queued
//   FloorTwoHops       two mutex + condition-variable hops between two threads
//   FloorLoadUnloadCycle  dlopen + dlsym + create + thread start + quit + join + delete +
//                      dlclose of the same library

#include "AbstractPlugin.h"
#include "ErrorLibrary.h"
#include "ManagerTestAccess.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "PluginSDK.h"
#include "HandOff.h"
#include "PingsDone.h"
#include "Recorder.h"

#include "Platform/App.h"
#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <atomic>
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
    TestPluginRecord counter;
    counter.id = L"counter";
    counter.name = L"Counter";
    counter.libraries = {CString::FromUtf8(SAMPLE_COUNTER_LIBRARY)};
    ManagerTestAccess::Register(*manager, counter);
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
    if (!PingsDone()) {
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

// Serves this thread's messages until done holds: the counter's notes to the view are sent.
template <typename Done>
void ServeUntil(Done done) {
  while (!done()) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

// Times the counter's unload, started once posts starts and stops have been posted (0: none,
// the counter counting).
void TimeCounterUnload(benchmark::State& state, long posts) {
  Host& host = TheHost();
  long refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    host.manager->LoadPlugin(L"counter", &host.view);
    host.manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_START_MSG, 0, 0);
    std::atomic<long> made{0};
    std::atomic<bool> stop{false};
    std::thread flood;
    if (posts > 0) {
      flood = std::thread([&] {
        for (long post = 0; !stop.load(); ++post) {
          const UINT message = post % 2 == 0 ? MessageLibrary::UWM_MGRTOPLG_STOP_MSG : MessageLibrary::UWM_MGRTOPLG_START_MSG;
          if (host.manager->PostPluginMessage(message, 0, 0) != ErrorLibrary::SUCCESSFUL && host.manager->IsAPluginLoaded())
            ++refused;
          ++made;
        }
      });
    }
    ServeUntil([&] { return made.load() >= posts && host.manager->IsAPluginRunning(); });
    state.ResumeTiming();
    host.manager->UnloadLoadedPlugin(false);
    state.PauseTiming();
    stop = true;
    if (flood.joinable())
      flood.join();
    RecorderClear();
    state.ResumeTiming();
  }
  state.counters["refused_per_unload"] = benchmark::Counter(static_cast<double>(refused) / state.iterations());
}

void UnloadUnderFlood(benchmark::State& state) { TimeCounterUnload(state, state.range(0)); }
BENCHMARK(UnloadUnderFlood)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

void UnloadIdle(benchmark::State& state) { TimeCounterUnload(state, 0); }
BENCHMARK(UnloadIdle)->UseRealTime()->Unit(benchmark::kMillisecond);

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
