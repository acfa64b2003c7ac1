// The plug-in runtime: loading and unloading real plug-in libraries, the manager UI thread's
// handling of plug-in requests, and the system requests that reach the host's main window.
// The gtest main thread plays the host: it owns the application object, the main window and the
// view, and pumps messages whenever it waits.

#include "AbstractPlugin.h"
#include "ErrorTexts.h"
#include "ManagerTestAccess.h"
#include "MessageLibrary.h"
#include "PluginManager.h"
#include "Recorder.h"
#include "RecorderHost.h"
#include "TestSupport/Strings.h"

#include "Platform/App.h"
#include "Platform/Dialog.h"
#include "Platform/Messages.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef RT_FORM_C
// The same tests against the plug-ins of the C interface (Tests/Plugins/Runtime/RuntimePluginC.c),
// whose RT_LIB_ paths the build gives, as the suite RuntimeCTest.
#define RuntimeTest RuntimeCTest
#define RuntimeForceTest RuntimeCForceTest
#endif

namespace {

using namespace recorder_host;

// A C plug-in's start callback is given the parameter only, not the sender AbstractPlugin sees.
#ifdef RT_FORM_C
constexpr long long kSenderSeenByStart = 0;
#else
constexpr long long kSenderSeenByStart = 1;
#endif

// Library paths, as each record names them.
const CString kPlain = CString::FromUtf8(RT_LIB_PLAIN);
const CString kNoWindow = CString::FromUtf8(RT_LIB_NOWINDOW);
// Registered together as "set". Only B has a factory, so loading the pair shows that the search
// goes on past a library without one.
const CString kHelperA = CString::FromUtf8(RT_LIB_HELPERA);
const CString kHelperB = CString::FromUtf8(RT_LIB_HELPERB);
const CString kTwinA = CString::FromUtf8(RT_LIB_TWINA);
const CString kTwinB = CString::FromUtf8(RT_LIB_TWINB);
const CString kWindowFails = CString::FromUtf8(RT_LIB_WINDOWFAILS);
const CString kNoUI = CString::FromUtf8(RT_LIB_NOUI);
// While it stops, this plug-in sends the enable-close message to the host's window. The recorded
// "enableclose" therefore marks a point inside its stop, which the tests use to check what comes
// before or after.
const CString kStopSends = CString::FromUtf8(RT_LIB_STOPSENDS);
// Its stop is called but its status stays STARTED, so whoever waits for it to stop has to give up.
const CString kNeverStops = CString::FromUtf8(RT_LIB_NEVERSTOPS);

class RuntimeTest : public HostSuite<RuntimeTest> {
protected:
  // The recorder and msLastError outlive a manager, so both are cleared first; otherwise a wait
  // could be satisfied by an event of the previous test.
  void SetUp() override {
    RecorderClear();
    PluginManager::msLastError = CString();
    manager = PluginManager::Instance();
    ASSERT_NE(manager, nullptr);
    // Loading depends on this: LoadWithoutLoaderFails shows that a manager which was not started
    // refuses to load.
    ASSERT_TRUE(ManagerTestAccess::Start(*manager));
    Register(L"plain", {kPlain});
    Register(L"nowindow", {kNoWindow});
    Register(L"set", {kHelperB, kHelperA});
    Register(L"twins", {kTwinB, kTwinA});
    Register(L"windowfails", {kWindowFails});
    Register(L"noui", {kNoUI});
    Register(L"stopsends", {kStopSends});
    Register(L"neverstops", {kNeverStops});
    // The set is walked in name order, and the "zz" name puts the absent file last. The plain
    // library is thus loaded and has made its object before the failure is met.
    Register(L"missing", {kPlain, CString::FromUtf8(RT_LIB_DIR) + L"/zz-not-there.so"});
    // The window is shared by the suite, and a callback left over from another test would refer to
    // that test's dead locals.
    mainWindow->onEnableClose = nullptr;
  }

  // Several tests end with a plug-in still loaded, so the library check at the end also covers the
  // release done by Stop and delete. Stop must accept a manager that is already stopped or was not
  // started, since some tests leave it that way.
  void TearDown() override {
    ManagerTestAccess::Stop(*manager);
    delete manager;
    manager = nullptr;
    // Serves messages still queued for the host, so that a late close or icon message is not
    // recorded in the next test.
    Pump();
    for (const CString& path : {kPlain, kNoWindow, kHelperA, kHelperB, kTwinA, kTwinB, kWindowFails, kNoUI,
                                kStopSends, kNeverStops})
      EXPECT_TRUE(LibraryGone(path.ToUtf8().c_str())) << path.ToUtf8();
  }

  // The name is built as "Plug-in " plus the id, and the tests for refused requests expect exactly
  // that name in the error text. Tests also call this again for an id that is already registered
  // and count on the new flags being in force at the next load. By default everything is permitted
  // and nothing is stay-loaded or force-loaded.
  void Register(const CString& id, std::set<CString> libraries, bool stay = false, bool force = false,
                bool restart = true, bool exitApp = true, bool shutdown = true) {
    TestPluginRecord record;
    record.id = id;
    record.name = L"Plug-in " + id;
    record.libraries = std::move(libraries);
    record.stayLoaded = stay;
    record.forceLoad = force;
    record.canRestart = restart;
    record.canExitApp = exitApp;
    record.canShutdown = shutdown;
    ManagerTestAccess::Register(*manager, record);
  }

  // Thread messages to the host are kept for the test to read.
  void Pump() { recorder_host::Pump(&threadMessages); }

  // Waiting has to pump: plug-ins send messages to a window owned by this thread, and a sender
  // stays blocked until this thread serves its message.
  bool WaitFor(const std::function<bool()>& condition, int limitMs = 10000) {
    return recorder_host::WaitFor(condition, limitMs, &threadMessages);
  }

  // Looks through the whole record, so an event from before the call satisfies it at once. To wait
  // for a further event of the same kind, compare counts as Drain does.
  bool WaitForEvent(const std::string& who, const std::string& what) {
    return WaitFor([&] { return Find(who, what) >= 0; });
  }

  // Only posts: the plug-in handles the command later on its own thread, so a test must wait for
  // an effect before it checks anything.
  void Command(RuntimeCommand command, LPARAM argument = 0) {
    manager->PostPluginMessage(RUNTIME_COMMAND_MSG, command, argument);
  }

  // Waits until the UI thread has handled everything that the loaded plug-in posted before: a
  // start request from it queues behind them, and its OnStart shows that it went through.
  // Only its own starts count (parameter 3): a start from before may still be on its way, as a
  // C plug-in's status is STARTED before its start callback runs.
  bool Drain(const std::string& who) {
    const auto drains = [&] {
      int n = 0;
      for (const Event& event : Events())
        n += event.who == who && event.what == "start" && event.a == 3;
      return n;
    };
    const int before = drains();
    Command(CMD_START, 3);
    return WaitFor([&] { return drains() > before; });
  }

  // Owned by the fixture and deleted in TearDown. A test that replaces the manager must store the
  // new one here.
  PluginManager* manager = nullptr;
  // Messages posted to the host's thread without a window. They pile up in order of arrival until
  // a test takes them out.
  std::vector<MSG> threadMessages;

};


TEST_F(RuntimeTest, LoadStartStopUnload) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  EXPECT_TRUE(manager->IsAPluginLoaded());
  EXPECT_FALSE(manager->IsAPluginRunning());
  ASSERT_NE(manager->GetLoadedPluginMetadata(), nullptr);
  EXPECT_EQ(manager->GetLoadedPluginMetadata()->GetID(), CString(L"plain"));
  EXPECT_TRUE(IsWindow(manager->GetLoadedPluginWindow()));
  EXPECT_EQ(CWnd::FromHandle(manager->GetLoadedPluginWindow())->GetParent(), view);
  EXPECT_EQ(manager->GetLoadedPluginMessages(), std::set<UINT>{RUNTIME_COMMAND_MSG});
  // The window belongs to the host's thread, the plug-in runs on a thread of its own.
  EXPECT_EQ(Events()[Find("plain", "window-created")].a, static_cast<long long>(GetCurrentThreadId()));
  ASSERT_TRUE(WaitForEvent("plain", "thread-started"));
  EXPECT_NE(Events()[Find("plain", "thread-started")].a, static_cast<long long>(GetCurrentThreadId()));

  // Start: wParam passes through, lParam is the plug-in itself (not the 99 it gave).
  Command(CMD_START, 7);
  ASSERT_TRUE(WaitForEvent("plain", "start"));
  const Event start = Events()[Find("plain", "start")];
  EXPECT_EQ(start.a, 7);
  EXPECT_EQ(start.b, kSenderSeenByStart);
  EXPECT_TRUE(manager->IsAPluginRunning());

  Command(CMD_STOP);
  ASSERT_TRUE(WaitForEvent("plain", "stop"));
  const Event stop = Events()[Find("plain", "stop")];
  EXPECT_EQ(stop.a, 0);
  EXPECT_EQ(stop.b, 0);
  EXPECT_TRUE(WaitFor([&] { return ManagerTestAccess::LoadedPlugin(*manager)->GetStatus() == AbstractPlugin::STOPPED; }));
  EXPECT_FALSE(manager->IsAPluginRunning());

  manager->UnloadLoadedPlugin(false);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(manager->GetLoadedPluginMetadata(), nullptr);
  EXPECT_EQ(manager->GetLoadedPluginWindow(), nullptr);
  EXPECT_TRUE(manager->GetLoadedPluginMessages().empty());
  EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 0u);
  const int destroyWindow = Find("plain", "window-destroy");
  const int exitInstance = Find("plain", "exit-instance");
  const int destroyed = Find("plain", "destroyed");
  const int unloaded = Find("plain", "library-unloaded");
  ASSERT_GE(destroyWindow, 0);
  EXPECT_LT(destroyWindow, exitInstance);
  EXPECT_LT(exitInstance, destroyed);
  EXPECT_LT(destroyed, unloaded);
  EXPECT_EQ(Events()[destroyWindow].a, 0);
  EXPECT_EQ(Events()[destroyWindow].b, 0);
  EXPECT_TRUE(LibraryGone(RT_LIB_PLAIN));
  // Nothing left to unload: nothing happens.
  manager->UnloadLoadedPlugin(false);
  EXPECT_FALSE(manager->IsAPluginLoaded());
}

// Unloads without a stop command. The thread then ends while the status is still STARTED, and the
// stop has to happen during that ending.
TEST_F(RuntimeTest, ThreadEndingInStartedStopsFirst) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_START, 1);
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
  manager->UnloadLoadedPlugin(false);
  const int exitInstance = Find("plain", "exit-instance");
  ASSERT_GE(exitInstance, 0);
  EXPECT_EQ(Events()[exitInstance].a, AbstractPlugin::STARTED);
  // The search begins at the exit event, so an earlier stop would not count, and a missing one
  // gives -1 and fails.
  EXPECT_GT(Find("plain", "stop", exitInstance), exitInstance);
}

// Looks at the raw messages a plug-in posts to the manager. With the UI thread redirected to the
// test, no request is carried out, so the same plug-in can go through all the cases.
TEST_F(RuntimeTest, StatusQueryAndRequestParameters) {
  Register(L"stay", {kPlain}, /*stay=*/true);
  ASSERT_EQ(manager->LoadPlugin(L"stay", view), ErrorLibrary::SUCCESSFUL);
  AbstractPlugin* plugin = ManagerTestAccess::LoadedPlugin(*manager);
  Command(CMD_START, 1);
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
  // From here the plug-in's posts to the manager UI thread come to the test's thread instead.
  ManagerTestAccess::SetManagerUIThread(app);
  // Pumps until a message of the wanted kind is among the kept ones, copies it out and removes it.
  // Messages of other kinds stay where they are, so the order between kinds is not checked.
  auto next = [&](UINT message, MSG* out) {
    return WaitFor([&] {
      for (auto it = threadMessages.begin(); it != threadMessages.end(); ++it) {
        if (it->message == message) {
          *out = *it;
          // Without the removal, the second unload case would be answered by the message of the
          // first. The loop is left right after it because erasing invalidates the iterator.
          threadMessages.erase(it);
          return true;
        }
      }
      return false;
    });
  };
  MSG msg;
  manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG, 0, 0);
  ASSERT_TRUE(next(MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG, &msg));
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, AbstractPlugin::STARTED);

  // Each request must carry the plug-in's own address in lParam; the manager tells by it whether a
  // request comes from the loaded plug-in.
  const LPARAM self = reinterpret_cast<LPARAM>(plugin);
  struct Case {
    RuntimeCommand command;
    LPARAM argument;
    UINT message;
    WPARAM wParam;
  } cases[] = {
      {CMD_START, 5, MessageLibrary::UWM_PLGTOMGR_REQUESTSTART_MSG, 5},
      {CMD_STOP, 0, MessageLibrary::UWM_PLGTOMGR_REQUESTSTOP_MSG, 0},
      // A stay-loaded plug-in's unload always asks for the application's end.
      {CMD_UNLOAD, 0, MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, 1},
      {CMD_UNLOAD, 1, MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, 1},
      {CMD_RESTART, 0, MessageLibrary::UWM_PLGTOMGR_REQUESTRESTART_MSG, 0},
      {CMD_EXIT, 0, MessageLibrary::UWM_PLGTOMGR_REQUESTEXITAPP_MSG, 0},
      {CMD_SHUTDOWN, 0, MessageLibrary::UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG, 0},
  };
  for (const Case& c : cases) {
    Command(c.command, c.argument);
    ASSERT_TRUE(next(c.message, &msg)) << c.command;
    EXPECT_EQ(msg.wParam, c.wParam) << c.command;
    EXPECT_EQ(msg.lParam, self) << c.command;
  }
  Command(CMD_ICON);
  ASSERT_TRUE(next(MessageLibrary::UWM_PLGWNDTOAPP_CHANGEICON_MSG, &msg));
  EXPECT_NE(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, self);

  // A plug-in that is not stay-loaded asks for the application's end only when told to.
  manager->UnloadLoadedPlugin(false);
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  // Set for the second plug-in as well: its unload request has to land in threadMessages instead
  // of being carried out by the real UI thread.
  ManagerTestAccess::SetManagerUIThread(app);
  Command(CMD_UNLOAD, 0);
  ASSERT_TRUE(next(MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, &msg));
  EXPECT_EQ(msg.wParam, 0u);
  // A plug-in that has stopped answers 4.
  Command(CMD_SET_STATUS, AbstractPlugin::STOPPED);
  manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG, 0, 0);
  ASSERT_TRUE(next(MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG, &msg));
  EXPECT_EQ(msg.lParam, AbstractPlugin::STOPPED);
}

// Posts requests straight to the UI thread under two false senders, null and the address of a
// local variable, and expects each to be ignored.
TEST_F(RuntimeTest, RequestsNotFromTheLoadedPluginChangeNothing) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  const DWORD ui = ManagerTestAccess::UIThreadID(*manager);
  int stranger = 0;
  const LPARAM senders[] = {0, reinterpret_cast<LPARAM>(&stranger)};
  for (LPARAM sender : senders) {
    PostThreadMessageW(ui, MessageLibrary::UWM_PLGTOMGR_REQUESTSTART_MSG, 4, sender);
    PostThreadMessageW(ui, MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, 1, sender);
    PostThreadMessageW(ui, MessageLibrary::UWM_PLGTOMGR_REQUESTEXITAPP_MSG, 0, sender);
    PostThreadMessageW(ui, MessageLibrary::UWM_PLGTOMGR_REQUESTSHUTDOWN_MSG, 0, sender);
    PostThreadMessageW(ui, MessageLibrary::UWM_PLGTOMGR_REQUESTRESTART_MSG, 0, sender);
  }
  PostThreadMessageW(ui, MessageLibrary::UWM_PLGTOMGR_SENDSTATUS_MSG, 5, reinterpret_cast<LPARAM>(&stranger));
  Command(CMD_NULL_SENDER);
  // That nothing happened can be checked only after the UI thread has worked through the posts.
  // Drain's start request queues behind them, so its arrival shows they are done.
  ASSERT_TRUE(Drain("plain"));
  // The one start is Drain's own, with the value 3. Had a forged request been accepted, there
  // would be a start with the value 4.
  EXPECT_EQ(Count("plain", "start"), 1);
  EXPECT_EQ(Events()[Find("plain", "start")].a, 3);
  EXPECT_EQ(Count("plain", "stop"), 0);
  EXPECT_EQ(Find("host", "close"), -1);
  EXPECT_EQ(Find("host", "reboot"), -1);
  EXPECT_EQ(Find("host", "shutdown"), -1);
  EXPECT_TRUE(manager->IsAPluginLoaded());
  EXPECT_TRUE(manager->GetLastPluginFramworkError().IsEmpty());
}

// Covers a request that is posted while its sender is being unloaded and is served only after
// another plug-in has taken the slot.
TEST_F(RuntimeTest, RequestDuringUnloadChangesNothing) {
  ASSERT_EQ(manager->LoadPlugin(L"stopsends", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_START, 1);
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
  AbstractPlugin* old = ManagerTestAccess::LoadedPlugin(*manager);
  // The starting values are the opposite of what is expected below, so the test fails if the
  // callback does not run at all.
  bool loadedDuring = true, runningDuring = true;
  const PluginMetadata* recordDuring = nullptr;
  // Runs on the host's thread inside the unload, while the plug-in's OnStop sends to it.
  mainWindow->onEnableClose = [&] {
    // In the middle of an unload the manager already reports nothing loaded or running, while the
    // record can still be read.
    loadedDuring = manager->IsAPluginLoaded();
    runningDuring = manager->IsAPluginRunning();
    recordDuring = manager->GetLoadedPluginMetadata();
    PostThreadMessageW(ManagerTestAccess::UIThreadID(*manager), MessageLibrary::UWM_PLGTOMGR_REQUESTUNLOAD_MSG, 1,
                       reinterpret_cast<LPARAM>(old));
  };
  manager->UnloadLoadedPlugin(false);
  // The callback holds references to this test's locals and the window outlives them.
  mainWindow->onEnableClose = nullptr;
  EXPECT_FALSE(loadedDuring);
  EXPECT_FALSE(runningDuring);
  EXPECT_NE(recordDuring, nullptr);
  // The stale request may meet a new object at the old address; it is still refused.
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  // Makes sure that the UI thread has dealt with the stale request before the new plug-in is
  // checked for having survived it.
  ASSERT_TRUE(Drain("plain"));
  EXPECT_TRUE(manager->IsAPluginLoaded());
  EXPECT_EQ(Find("plain", "destroyed"), -1);
  EXPECT_EQ(Find("host", "close"), -1);
}

// Starts and stops wait for the plug-in's thread sixteen at a time: the next is refused with its
// text, not reported as done; other messages are not counted. What was accepted is served, and
// what still waits when an unload begins is dropped, so the unload waits for none of it.
TEST_F(RuntimeTest, StartsAndStopsWaitingAreBoundedAndDroppedByAnUnload) {
  constexpr int kBound = 16;
  const auto post = [&](int i) {
    return manager->PostPluginMessage(i % 2 == 0 ? MessageLibrary::UWM_MGRTOPLG_START_MSG
                                                 : MessageLibrary::UWM_MGRTOPLG_STOP_MSG,
                                      7, 0);
  };
  for (const bool unload : {false, true}) {
    SCOPED_TRACE(unload ? "an unload while they wait" : "served");
    RecorderClear();
    ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
    Command(CMD_HOLD);
    ASSERT_TRUE(WaitForEvent("plain", "holding"));
    for (int i = 0; i < kBound; ++i)
      EXPECT_EQ(post(i), ErrorLibrary::SUCCESSFUL) << i;
    PluginManager::msLastError = CString();
    EXPECT_EQ(post(kBound), ErrorLibrary::NOTSUCCESSFUL);
    EXPECT_EQ(manager->GetLastPluginFramworkError(),
              LoadErrorText(TEXT_COMMANDQUEUEFULL, CString(L"Plug-in plain"), kBound));
    EXPECT_EQ(manager->PostPluginMessage(MessageLibrary::UWM_MGRTOPLG_GETSTATUS_MSG, 0, 0), ErrorLibrary::SUCCESSFUL);
    if (!unload) {
      RecorderAdd("host", "release", 0, 0);
      ASSERT_TRUE(WaitFor([&] { return Count("plain", "stop") == kBound / 2; }));
      EXPECT_EQ(Count("plain", "start"), kBound / 2);
      EXPECT_EQ(post(0), ErrorLibrary::SUCCESSFUL) << "served, they wait no more";
      manager->UnloadLoadedPlugin(false);
      continue;
    }
    // The plug-in's thread goes on once the unload has begun.
    std::thread release([&] {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (manager->IsAPluginLoaded() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
      RecorderAdd("host", "release", 0, 0);
    });
    manager->UnloadLoadedPlugin(false);
    release.join();
    EXPECT_FALSE(manager->IsAPluginLoaded());
    EXPECT_EQ(Count("plain", "start"), 0);
    EXPECT_EQ(Count("plain", "stop"), 0);
    EXPECT_GE(Find("plain", "destroyed"), 0);
  }
}

// The plug-in asks for its own unload, with or without the application's end. The unload goes
// ahead in each case, but the close needs both the request and the permission: {true, false}
// unloads, posts no close and leaves an error text.
TEST_F(RuntimeTest, UnloadRequestFromThePlugin) {
  struct Case {
    const wchar_t* id;
    bool exitApp;
    bool mayExit;
    bool closePosted;
  } cases[] = {
      {L"plain", false, true, false},
      {L"plain", true, true, true},
      {L"plain", true, false, false},
      {L"stopsends", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.id).ToUtf8() + (c.exitApp ? " exit" : "") + (c.mayExit ? " may" : ""));
    // Cases reuse the same plug-ins, so events of the previous case would satisfy the waits below
    // at once.
    RecorderClear();
    PluginManager::msLastError = CString();
    Register(c.id, {CString(c.id) == L"plain" ? kPlain : kStopSends}, false, false, true, c.mayExit, true);
    ASSERT_EQ(manager->LoadPlugin(c.id, view), ErrorLibrary::SUCCESSFUL);
    const std::string who = CString(c.id).ToUtf8();
    Command(CMD_START, 1);
    ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
    Command(CMD_UNLOAD, c.exitApp);
    // The library event comes late in the unload. IsAPluginLoaded alone would not do as a sign of
    // completion, since it is already false while the plug-in is still stopping.
    ASSERT_TRUE(WaitForEvent(who, "library-unloaded"));
    ASSERT_TRUE(WaitFor([&] { return !manager->IsAPluginLoaded(); }));
    EXPECT_EQ(Find("host", "close") >= 0, c.closePosted);
    if (c.closePosted) {
      // Stopped first; the close goes out only after the status has left STARTED.
      EXPECT_LT(Find(who, "stop"), Find("host", "close"));
      if (who == "stopsends") {
        EXPECT_LT(Find("host", "enableclose"), Find("host", "close"));
      }
    }
    if (c.exitApp && !c.mayExit) {
      EXPECT_EQ(manager->GetLastPluginFramworkError(), LoadErrorText(TEXT_EXITREFUSED, CString(L"Plug-in plain")));
    }
    EXPECT_TRUE(LibraryGone(who == "plain" ? RT_LIB_PLAIN : RT_LIB_STOPSENDS));
  }
}

// The host's load waits for the load/unload lock that the UI thread holds for the plug-in's own
// unload, whose OnStop sends to the host's main window: the waiting host must answer that send,
// or none of the three threads goes on. The host does not pump meanwhile, so the send can only
// be answered from within the wait.
TEST_F(RuntimeTest, LoadWaitingForAnUnloadServesItsSends) {
  ASSERT_EQ(manager->LoadPlugin(L"stopsends", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_START, 1);
  // The start's own send to this thread's window comes after the status: once it is served, the
  // plug-in's thread is free for the unload command, which the wait below cannot answer.
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning() && Find("host", "disableclose") >= 0; }));
  Command(CMD_UNLOAD, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (manager->IsAPluginLoaded() && std::chrono::steady_clock::now() < deadline) {
  }
  ASSERT_FALSE(manager->IsAPluginLoaded()) << "the UI thread never began the unload";
  EXPECT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  EXPECT_GE(Find("host", "enableclose"), 0);
  EXPECT_TRUE(LibraryGone(RT_LIB_STOPSENDS));
  EXPECT_TRUE(manager->IsAPluginLoaded());
  EXPECT_LT(Find("stopsends", "destroyed"), Find("plain", "created"));
}

// The host's own unload follows the same rule as the plug-in's request: a refused exit leaves an
// error text but does not hold up the unload.
TEST_F(RuntimeTest, HostUnloadWithExitApp) {
  Register(L"refuses", {kPlain}, false, false, true, /*exitApp=*/false, true);
  ASSERT_EQ(manager->LoadPlugin(L"refuses", view), ErrorLibrary::SUCCESSFUL);
  manager->UnloadLoadedPlugin(true);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(manager->GetLastPluginFramworkError(), LoadErrorText(TEXT_EXITREFUSED, CString(L"Plug-in refuses")));
  // A close would arrive through the queue, so the queue is emptied before its absence is checked.
  Pump();
  EXPECT_EQ(Find("host", "close"), -1);

  ASSERT_EQ(manager->LoadPlugin(L"stopsends", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_START, 1);
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
  // On the host's thread: the plug-in's stop sends to this thread's window while it waits.
  manager->UnloadLoadedPlugin(true);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  ASSERT_TRUE(WaitForEvent("host", "close"));
  EXPECT_LT(Find("host", "enableclose"), Find("host", "close"));
}

// The plug-in's thread ends without any request to the manager. It was not started, so no stop is
// expected, and the object must be destroyed exactly once although both sides could end its life.
TEST_F(RuntimeTest, SelfUnload) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_SELF_UNLOAD);
  ASSERT_TRUE(WaitForEvent("plain", "library-unloaded"));
  EXPECT_TRUE(WaitFor([&] { return !manager->IsAPluginLoaded(); }));
  EXPECT_EQ(Events()[Find("plain", "exit-instance")].a, AbstractPlugin::LOADEDNOTRESPONSIVE);
  EXPECT_LT(Find("plain", "window-destroy"), Find("plain", "destroyed"));
  EXPECT_EQ(Count("plain", "destroyed"), 1);
  EXPECT_EQ(Count("plain", "stop"), 0);
  EXPECT_EQ(Find("host", "close"), -1);
  EXPECT_TRUE(LibraryGone(RT_LIB_PLAIN));
}

TEST_F(RuntimeTest, StatusValuesThatAreNotRunning) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  AbstractPlugin* plugin = ManagerTestAccess::LoadedPlugin(*manager);
  // Only STARTED counts as running. The other two values, one of them an arbitrary 10, leave the
  // plug-in loaded but not running.
  for (int status : {AbstractPlugin::LOADEDNOTRESPONSIVE, 10, AbstractPlugin::STARTED}) {
    Command(CMD_SET_STATUS, status);
    ASSERT_TRUE(WaitFor([&] { return plugin->GetStatus() == status; }));
    EXPECT_TRUE(manager->IsAPluginLoaded());
    EXPECT_EQ(manager->IsAPluginRunning(), status == AbstractPlugin::STARTED) << status;
  }
  // Unloaded while its loop still runs in LOADEDNOTRESPONSIVE: it ends and goes exactly once.
  Command(CMD_SET_STATUS, AbstractPlugin::LOADEDNOTRESPONSIVE);
  ASSERT_TRUE(WaitFor([&] { return plugin->GetStatus() == AbstractPlugin::LOADEDNOTRESPONSIVE; }));
  manager->UnloadLoadedPlugin(false);
  EXPECT_EQ(Count("plain", "destroyed"), 1);
  EXPECT_TRUE(LibraryGone(RT_LIB_PLAIN));
}

// Runs restart, exit and shutdown, each once permitted and once refused. The plug-in stays loaded
// through the request, which is why Drain can still get a start out of it afterwards.
TEST_F(RuntimeTest, SystemRequests) {
  struct Case {
    const char* name;
    RuntimeCommand command;
    bool permitted;
    const char* hostMessage;  // what the host's main window gets when permitted
    bool stopsFirst;
  } cases[] = {
      {"restart", CMD_RESTART, true, "reboot", false},
      {"restart refused", CMD_RESTART, false, nullptr, false},
      {"exit", CMD_EXIT, true, "close", true},
      {"exit refused", CMD_EXIT, false, nullptr, false},
      {"shutdown", CMD_SHUTDOWN, true, "shutdown", true},
      {"shutdown refused", CMD_SHUTDOWN, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderClear();
    PluginManager::msLastError = CString();
    // Only the flag that belongs to the case's own command can become false. For "exit refused"
    // the three flags are restart true, exit false, shutdown true, so a check of the wrong flag
    // shows up.
    Register(L"stopsends", {kStopSends}, false, false, c.command != CMD_RESTART || c.permitted,
             c.command != CMD_EXIT || c.permitted, c.command != CMD_SHUTDOWN || c.permitted);
    ASSERT_EQ(manager->LoadPlugin(L"stopsends", view), ErrorLibrary::SUCCESSFUL);
    Command(CMD_START, 1);
    ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
    Command(c.command);
    ASSERT_TRUE(Drain("stopsends"));
    // Read by the plug-in once the UI thread has handled the request.
    Command(CMD_REPORT_ERROR);
    // The plug-in reports either an error or an empty one; adding both counts ends the wait
    // whichever it is.
    ASSERT_TRUE(WaitFor([&] { return Count("stopsends", "last-error") + Count("stopsends", "last-error-empty") > 0; }));
    if (c.permitted) {
      ASSERT_TRUE(WaitForEvent("host", c.hostMessage));
      const int told = Find("host", c.hostMessage);
      EXPECT_EQ(Events()[told].a, 0);
      EXPECT_EQ(Events()[told].b, 0);
      if (c.stopsFirst) {
        // The enable-close message is sent from inside the stop, so its earlier position shows
        // that the stop ran before the host was told.
        EXPECT_LT(Find("host", "enableclose"), told);
      } else {
        EXPECT_EQ(Find("stopsends", "stop"), -1);
      }
      EXPECT_TRUE(manager->GetLastPluginFramworkError().IsEmpty());
      EXPECT_GE(Find("stopsends", "last-error-empty"), 0);
    } else {
      // A refused restart has a text of its own, while exit and shutdown share one.
      const CString expected = c.command == CMD_RESTART
                                   ? LoadErrorText(TEXT_RESTARTREFUSED, CString(L"Plug-in stopsends"))
                                   : LoadErrorText(TEXT_EXITREFUSED, CString(L"Plug-in stopsends"));
      // If the text lookup gave an empty string, the comparison below would also pass with no
      // error set.
      EXPECT_FALSE(expected.IsEmpty());
      EXPECT_EQ(manager->GetLastPluginFramworkError(), expected);
      // The plug-in reads the same text.
      const int error = Find("stopsends", "last-error");
      ASSERT_GE(error, 0);
      // The plug-in records the length of the text it read, and that is compared with the expected
      // text.
      EXPECT_EQ(Events()[error].a, expected.GetLength());
      EXPECT_EQ(Find("stopsends", "stop"), -1);
      for (const char* message : {"reboot", "close", "shutdown"})
        EXPECT_EQ(Find("host", message), -1) << message;
    }
    // Comes after the checks, because unloading a running plug-in records a stop that would upset
    // the ones expecting none.
    manager->UnloadLoadedPlugin(false);
  }
}

// An exit request stops the plug-in first, and this one does not stop. The host must get its close
// all the same, with the status still STARTED.
TEST_F(RuntimeTest, ExitOfAPluginThatNeverStopsGivesUpWaiting) {
  ASSERT_EQ(manager->LoadPlugin(L"neverstops", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_START, 1);
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
  Command(CMD_EXIT);
  ASSERT_TRUE(WaitForEvent("neverstops", "stop"));
  // The close comes once the wait has given up; the UI thread then serves requests again.
  ASSERT_TRUE(WaitFor([&] { return Find("host", "close") >= 0; }, 30000));
  EXPECT_TRUE(manager->IsAPluginRunning());
  // A start that still gets through shows that the UI thread is not stuck in the wait.
  ASSERT_TRUE(Drain("neverstops"));
}

TEST_F(RuntimeTest, IconChange) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_ICON, 1);  // a null icon: ignored
  Command(CMD_ICON);
  ASSERT_TRUE(WaitForEvent("host", "seticon"));
  ASSERT_TRUE(Drain("plain"));
  // Drain has let both icon commands pass, so a count of 1 means the null icon did not reach the
  // window; otherwise it would be 2.
  EXPECT_EQ(Count("host", "seticon"), 1);
  const Event icon = Events()[Find("host", "seticon")];
  EXPECT_EQ(icon.a, ICON_SMALL);
  EXPECT_NE(icon.b, 0);
  // FALSE asks for the small icon, the slot named by the ICON_SMALL checked above.
  EXPECT_EQ(reinterpret_cast<LPARAM>(mainWindow->GetIcon(FALSE)), icon.b);
  // The window lives on after this test, so the plug-in's icon is taken off again.
  mainWindow->SetIcon(nullptr, FALSE);
}

TEST_F(RuntimeTest, IconWaitForAMainWindowEndsWithTheUIThread) {
  // The UI thread is ended and started anew so that it runs with no main window from its
  // beginning.
  ManagerTestAccess::Stop(*manager);
  app->m_pMainWnd = nullptr;
  ASSERT_TRUE(ManagerTestAccess::Start(*manager));
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_ICON);
  ASSERT_TRUE(WaitForEvent("plain", "command"));
  ManagerTestAccess::Stop(*manager);  // returns although no main window ever came
  // The application object is shared by the suite and later tests need its main window.
  app->m_pMainWnd = mainWindow;
  Pump();
  EXPECT_EQ(Find("host", "seticon"), -1);
}

TEST_F(RuntimeTest, SecondLoadUnloadsTheFirstInOrder) {
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  Command(CMD_START, 1);
  ASSERT_TRUE(WaitFor([&] { return manager->IsAPluginRunning(); }));
  ASSERT_EQ(manager->LoadPlugin(L"nowindow", view), ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(manager->GetLoadedPluginMetadata()->GetID(), CString(L"nowindow"));
  // Positions in the order they must rise: the old plug-in's window, its stop, its object and its
  // library go before the new library is even loaded.
  const int order[] = {Find("plain", "window-destroy"), Find("plain", "stop"), Find("plain", "destroyed"),
                       Find("plain", "library-unloaded"), Find("nowindow", "library-loaded"),
                       Find("nowindow", "created")};
  // Each position but the last is checked for -1 here, and the last has to exceed one that is not
  // negative.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    ASSERT_GE(order[i], 0) << i;
    EXPECT_LT(order[i], order[i + 1]) << i;
  }
  EXPECT_TRUE(LibraryGone(RT_LIB_PLAIN));
  // An unregistered id still unloads what is loaded.
  EXPECT_EQ(manager->LoadPlugin(L"nobody", view), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_TRUE(LibraryGone(RT_LIB_NOWINDOW));
}

// Goes through records with several libraries. They are registered in reverse, but the set sorts
// them, so what the tests expect is name order and not the order written in SetUp.
TEST_F(RuntimeTest, LibrarySets) {
  // The first library in name order has no factory: both load, the object comes from the second,
  // both are freed in load order.
  ASSERT_EQ(manager->LoadPlugin(L"set", view), ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 2u);
  EXPECT_LT(Find("helperA", "library-loaded"), Find("helperB", "library-loaded"));
  EXPECT_GE(Find("helperB", "created"), 0);
  manager->UnloadLoadedPlugin(false);
  // The object must go before any library is freed, since its code lies in one of them.
  EXPECT_LT(Find("helperB", "destroyed"), Find("helperA", "library-unloaded"));
  EXPECT_LT(Find("helperA", "library-unloaded"), Find("helperB", "library-unloaded"));

  // Two factories: only the first in name order is asked; the second stays loaded unasked.
  ASSERT_EQ(manager->LoadPlugin(L"twins", view), ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 2u);
  EXPECT_EQ(Count("twinA", "created"), 1);
  EXPECT_GE(Find("twinB", "library-loaded"), 0);
  EXPECT_EQ(Count("twinB", "created"), 0);
  EXPECT_FALSE(LibraryGone(RT_LIB_TWINB));
  manager->UnloadLoadedPlugin(false);
  EXPECT_LT(Find("twinA", "library-unloaded"), Find("twinB", "library-unloaded"));

  // A missing library after the one that made the object: that plug-in stays loaded.
  EXPECT_EQ(manager->LoadPlugin(L"missing", view), ErrorLibrary::DLLMISSING);
  EXPECT_TRUE(manager->IsAPluginLoaded());
  EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 1u);

  // Without a view: a thread, no window.
  RecorderClear();
  ASSERT_EQ(manager->LoadPlugin(L"plain", nullptr), ErrorLibrary::SUCCESSFUL);
  EXPECT_TRUE(WaitForEvent("plain", "thread-started"));
  EXPECT_EQ(Find("plain", "window-created"), -1);
  EXPECT_EQ(manager->GetLoadedPluginWindow(), nullptr);
}

TEST_F(RuntimeTest, WindowFailureUnloadsAndReturnsItsCode) {
  // The code comes from the plug-in's window creation and is passed on as it is; -7 is not one of
  // the ErrorLibrary values.
  EXPECT_EQ(manager->LoadPlugin(L"windowfails", view), -7);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 0u);
  EXPECT_GE(Find("windowfails", "destroyed"), 0);
  EXPECT_TRUE(LibraryGone(RT_LIB_WINDOWFAILS));
}

// SetUp has already started the manager, so it is replaced by a new one on which Start is not
// called.
TEST_F(RuntimeTest, LoadWithoutLoaderFails) {
  ManagerTestAccess::Stop(*manager);
  delete manager;
  manager = PluginManager::Instance();
  EXPECT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(Find("plain", "library-loaded"), -1);
}

// The message boxes shown while it lives, as text and caption, instead of showing them.
class BoxesShown {
public:
  BoxesShown() { mPrevious = Platform::SetMessageBoxPresenter(&Present, this, &mPreviousContext); }
  ~BoxesShown() { Platform::SetMessageBoxPresenter(mPrevious, mPreviousContext); }
  std::vector<std::pair<CString, CString>> Shown() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mShown;
  }

private:
  static int Present(HWND, const CString& text, const CString& caption, UINT, void* context) {
    auto* self = static_cast<BoxesShown*>(context);
    std::lock_guard<std::mutex> lock(self->mLock);
    self->mShown.emplace_back(text, caption);
    return IDOK;
  }
  mutable std::mutex mLock;
  std::vector<std::pair<CString, CString>> mShown;
  Platform::MessageBoxPresenter mPrevious = nullptr;
  void* mPreviousContext = nullptr;
};

// The plug-in's worker job: its progress reaches the window it names, a failure shows the
// framework's warning captioned with the loaded plug-in's name, it stops when asked, and a job
// still running when the plug-in is unloaded ends before the plug-in does.
TEST_F(RuntimeTest, WorkerJob) {
  BoxesShown boxes;
  ASSERT_EQ(manager->LoadPlugin(L"plain", view), ErrorLibrary::SUCCESSFUL);
  const auto progress = [] {
    std::vector<long long> steps;
    for (const Event& event : Events())
      if (event.who == "host" && event.what == "progress" && event.b == RUNTIME_JOB_STEPS)
        steps.push_back(event.a);
    return steps;
  };

  Command(CMD_JOB, JOB_COMPLETES);
  ASSERT_TRUE(WaitForEvent("plain", "job-done"));
  ASSERT_TRUE(WaitFor([&] { return progress().size() == RUNTIME_JOB_STEPS; }));
  EXPECT_EQ(progress(), (std::vector<long long>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(boxes.Shown().empty());

  Command(CMD_JOB, JOB_FAILS);
  ASSERT_TRUE(WaitFor([&] { return !boxes.Shown().empty(); }));
  EXPECT_EQ(boxes.Shown()[0].first, LoadErrorText(TEXT_JOBFAILED, RUNTIME_JOB_FAILURE));
  EXPECT_EQ(boxes.Shown()[0].second, CString(L"Plug-in plain"));
  EXPECT_EQ(Events()[Find("plain", "job-failed")].a, 3);

  Command(CMD_JOB, JOB_UNTIL_ABORT);
  ASSERT_TRUE(WaitFor([&] { return progress().size() > RUNTIME_JOB_STEPS + 2 + 3; }));
  Command(CMD_JOB_ABORT);
  ASSERT_TRUE(WaitForEvent("plain", "job-aborted"));

  Command(CMD_JOB, JOB_UNTIL_ABORT);
  const size_t before = progress().size();
  ASSERT_TRUE(WaitFor([&] { return progress().size() > before + 3; }));
  manager->UnloadLoadedPlugin(false);
  EXPECT_EQ(Count("plain", "job-aborted"), 2);
  int second = Find("plain", "job-aborted");
  second = Find("plain", "job-aborted", second + 1);
  EXPECT_LT(second, Find("plain", "destroyed"));
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

// One row of the force-loading table: what is registered and in which order, and what must be left
// afterwards. The plug-ins in the last three lists are given by the names they record under, which
// can differ from the id: "twins" records as "twinA".
struct ForceCase {
  const char* name;
  std::vector<std::pair<const wchar_t*, bool>> order;  // id, stay-loaded (all force-load)
  bool withParent;
  const char* kept;  // reported name of the plug-in loaded afterwards, or null
  std::vector<const char*> threads;  // the plug-ins whose thread was started
  std::vector<const char*> forceLoaded;
  std::vector<const char*> neverCreated;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// structure.
void PrintTo(const ForceCase& c, std::ostream* out) { *out << c.name; }

// The static scene belongs to HostSuite<RuntimeTest> and is the same variable for both suites.
// That works because suites run one after another, each making the scene and deleting it at its
// end.
class RuntimeForceTest : public RuntimeTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(RuntimeForceTest, ForceLoading) {
  const ForceCase& c = GetParam();
  std::list<CString> order;
  for (const auto& entry : c.order) {
    const CString id(entry.first);
    // Here "twins" stands for a single library, unlike in SetUp; ids not named in the chain get
    // the library without a window.
    const CString library = id == L"plain" ? kPlain : id == L"noui" ? kNoUI : id == L"twins" ? kTwinA : kNoWindow;
    Register(id, {library}, entry.second, /*force=*/true);
    order.push_back(id);
  }
  // An id with no record at the end of the list must be passed over without disturbing what was
  // loaded before it.
  order.push_back(L"unregistered");
  ManagerTestAccess::SetForceLoading(*manager, true, order);
  ManagerTestAccess::ForceLoad(*manager, c.withParent ? view : nullptr);

  for (const char* who : c.forceLoaded) {
    // Stops the test if the event is missing, because the next line uses its position as an index.
    // Force-loading has to happen on the calling thread, the host's.
    ASSERT_EQ(Count(who, "force-load"), 1) << who;
    EXPECT_EQ(Events()[Find(who, "force-load")].a, static_cast<long long>(GetCurrentThreadId()));
  }
  for (const char* who : c.neverCreated)
    EXPECT_EQ(Find(who, "created"), -1) << who;
  if (c.kept == nullptr) {
    EXPECT_FALSE(manager->IsAPluginLoaded());
    EXPECT_EQ(ManagerTestAccess::LibraryCount(*manager), 0u);
  } else {
    ASSERT_TRUE(manager->IsAPluginLoaded());
    EXPECT_TRUE(IsWindow(manager->GetLoadedPluginWindow()));
    EXPECT_TRUE(WaitForEvent(c.kept, "thread-started"));
  }
  for (const char* who : c.threads)
    EXPECT_TRUE(WaitForEvent(who, "thread-started")) << who;
  // Counts the started threads of all plug-ins, so one that is not in the case's list is noticed
  // as well.
  int started = 0;
  for (const Event& event : Events())
    started += event.what == "thread-started";
  EXPECT_EQ(started, static_cast<int>(c.threads.size()));
}

// A stay-loaded plug-in with a window takes the slot and ends the search for one: in
// "onlyTheFirstStayLoaded" plain is kept and twinA is not even created. In the last case nowindow
// gets its thread but no window, so plain is loaded after it and kept, which makes two threads.
// The lambda turns the case name into the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeForceTest,
    ::testing::Values(
        ForceCase{"notStayLoaded", {{L"plain", false}}, true, nullptr, {}, {"plain"}, {}},
        ForceCase{"stayLoadedNoUI", {{L"noui", true}, {L"plain", false}}, true, nullptr, {}, {"noui", "plain"}, {}},
        ForceCase{"stayLoadedKept", {{L"plain", true}}, true, "plain", {"plain"}, {"plain"}, {}},
        ForceCase{"stayLoadedWithoutParent", {{L"plain", true}}, false, nullptr, {}, {"plain"}, {}},
        ForceCase{"onlyTheFirstStayLoaded", {{L"plain", true}, {L"twins", true}}, true, "plain", {"plain"}, {"plain"},
                  {"twinA"}},
        // Started, but without a window it does not keep the slot.
        ForceCase{"stayLoadedWithoutWindow", {{L"nowindow", true}, {L"plain", true}}, true, "plain",
                  {"nowindow", "plain"}, {"nowindow", "plain"}, {}}),
    [](const ::testing::TestParamInfo<ForceCase>& info) { return std::string(info.param.name); });

// The record is the same as in the case "stayLoadedKept"; only the switch differs, so nothing else
// can be the reason that no object is made.
TEST_F(RuntimeTest, ForceLoadingOffDoesNothing) {
  Register(L"plain", {kPlain}, true, true);
  ManagerTestAccess::SetForceLoading(*manager, false, {L"plain"});
  ManagerTestAccess::ForceLoad(*manager, view);
  EXPECT_FALSE(manager->IsAPluginLoaded());
  EXPECT_EQ(Find("plain", "created"), -1);
}

// Loads and unloads in a loop while the loaded plug-in posts requests of every kind; unloads
// come from the host, from the plug-in's requests on the manager UI thread and from self-unloads.
TEST_F(RuntimeTest, StressLoadUnloadWithRequests) {
  // The fixed seed gives the same sequence of choices on each run, though the threads may still
  // interleave differently.
  std::mt19937 random(20240601);
  const wchar_t* ids[] = {L"plain", L"stopsends", L"nowindow"};
  const RuntimeCommand commands[] = {CMD_START, CMD_STOP, CMD_UNLOAD, CMD_RESTART, CMD_EXIT, CMD_SHUTDOWN,
                                     CMD_ICON, CMD_SELF_UNLOAD, CMD_NULL_SENDER, CMD_REPORT_ERROR};
  const int rounds = 300;
  for (int round = 0; round < rounds; ++round) {
    const wchar_t* id = ids[random() % std::size(ids)];
    // Must succeed in whatever state the last round left the slot: empty, loaded, or in the middle
    // of an unload on another thread.
    ASSERT_EQ(manager->LoadPlugin(id, view), ErrorLibrary::SUCCESSFUL) << round;
    const int burst = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < burst; ++i)
      Command(commands[random() % std::size(commands)], static_cast<LPARAM>(random() % 2));
    // Let some of them be served now and some race with the next load or unload.
    if (random() % 2)
      WaitFor([&] { return !manager->IsAPluginLoaded() || Count(CString(id).ToUtf8(), "command") > 0; }, 2000);
    // About one round in three unloads here, half of those asking for the exit too. In the others
    // the next load has to clear the slot itself.
    if (random() % 3 == 0)
      manager->UnloadLoadedPlugin(random() % 2 != 0);
    Pump();
  }
  manager->UnloadLoadedPlugin(false);
  // Whatever the UI thread still holds is served against an empty slot.
  ASSERT_TRUE(manager->LoadPlugin(L"nowindow", view) == ErrorLibrary::SUCCESSFUL);
  // Once this start comes through, the requests left over from the loop have been handled.
  ASSERT_TRUE(Drain("nowindow"));
  manager->UnloadLoadedPlugin(false);
  // Compares totals over all rounds, so an object that was leaked or destroyed twice shows as a
  // difference.
  EXPECT_EQ(Count("plain", "created") + Count("stopsends", "created") + Count("nowindow", "created"),
            Count("plain", "destroyed") + Count("stopsends", "destroyed") + Count("nowindow", "destroyed"));
}

}  // namespace
