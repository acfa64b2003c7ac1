// What the Windows tests rely on from the tool chain and the Wine runner: thread queues and
// registered messages, ordinary windows with no display, and one GCC run-time for the process, so
// exceptions, locks, thread-local data and containers cross DLL boundaries.
#include "ToolchainProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// Bounds the waits, so that a lost message fails a test instead of hanging it.
constexpr DWORD kWaitMs = 30000;

// Keeps the trailing separator, so a relative name can be appended as it is: C:\t\a.exe gives
// C:\t\. Without a separator npos + 1 wraps to 0 and the result is empty.
std::wstring ExecutableFolder() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Takes the next message of the calling thread in [first, last], waiting at most kWaitMs.
bool WaitForThreadMessage(UINT first, UINT last, MSG& message) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (;;) {
    if (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) return true;
    // Worked out anew in each round, because the wait can also end for a message outside the range
    // and must not start its full time again.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    // Tested before the cast below, where a negative rest would become a huge unsigned timeout.
    if (left <= 0) return false;
    // Messages that the queue already held at the last look do not wake this wait, so the loop
    // peeks first and waits afterwards.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_POSTMESSAGE);
  }
}

// Owns one handle and closes it at scope end, also when an ASSERT leaves the test early. Copying
// is deleted because two owners would close the same handle twice.
struct Handle {
  explicit Handle(HANDLE h) : h(h) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE h;
};

TEST(ThreadMessageTest, PostToOwnThreadArrivesWithItsParameters) {
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
  const UINT id = RegisterWindowMessageW(L"Toolchain.OwnThread");
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), id, 7, -9));
  ASSERT_TRUE(WaitForThreadMessage(id, id, message));
  EXPECT_EQ(id, message.message);
  EXPECT_EQ(nullptr, message.hwnd);
  EXPECT_EQ(7u, message.wParam);
  EXPECT_EQ(-9, message.lParam);
  // The message was posted once and taken once, so nothing may be left.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, id, id, PM_REMOVE));
}

TEST(ThreadMessageTest, RoundTripThroughAnotherThreadKeepsOrder) {
  const UINT request = RegisterWindowMessageW(L"Toolchain.Request");
  const UINT reply = RegisterWindowMessageW(L"Toolchain.Reply");
  const DWORD mainThread = GetCurrentThreadId();
  MSG message;
  // Posting to a thread that has no message queue fails, so this thread makes its own before the
  // worker can reply.
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);

  Handle queueReady(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_NE(nullptr, queueReady.h);
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    // Signalled only after the peek has made the worker's queue and workerId is written; the main
    // thread uses both once its wait returns.
    SetEvent(queueReady.h);
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      // Request 3 arrives with parameters 3 and 4 and goes back as 30 and 4, so a reply shows
      // which request it answers.
      if (m.message == request) PostThreadMessageW(mainThread, reply, m.wParam * 10, m.lParam);
    }
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(queueReady.h, kWaitMs));

  constexpr int kCount = 50;
  for (int i = 0; i < kCount; ++i) EXPECT_TRUE(PostThreadMessageW(workerId, request, i, i + 1));
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(WaitForThreadMessage(reply, reply, message)) << "reply " << i << " missing";
    EXPECT_EQ(static_cast<WPARAM>(i * 10), message.wParam);
    EXPECT_EQ(i + 1, message.lParam);
  }
  // Ends the worker's loop; without it the join would wait for ever.
  EXPECT_TRUE(PostThreadMessageW(workerId, WM_QUIT, 0, 0));
  worker.join();
}

LRESULT CALLBACK AnswerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The same name gives the same id as the test's own registration, so the two need no shared
  // variable.
  static const UINT ask = RegisterWindowMessageW(L"Toolchain.Window.Ask");
  if (message == ask) return static_cast<LRESULT>(wParam) + 1;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowTest, OrdinaryTopLevelWindowWorksWithNoDisplay) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = AnswerWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ToolchainTestWindow";
  ASSERT_NE(0, RegisterClassExW(&windowClass)) << "error " << GetLastError();

  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Toolchain test", WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  ASSERT_NE(nullptr, window) << "error " << GetLastError() << " (is the null graphics driver set?)";
  EXPECT_EQ(nullptr, GetParent(window));
  // A window of the calling thread gets a sent message by a direct call of its procedure, so no
  // message loop is needed; 41 comes back as 42.
  EXPECT_EQ(42, SendMessageW(window, RegisterWindowMessageW(L"Toolchain.Window.Ask"), 41, 0));
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(IsWindow(window));
  // A class can be unregistered only when no window of it is left, hence after DestroyWindow.
  EXPECT_TRUE(UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance));
}

// The probe library, loaded from its own folder as a plug-in is.
class RuntimeAcrossModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With this flag the search for the library's own dependencies starts in its folder instead of
    // the executable's. It needs a full path, which ExecutableFolder provides.
    mModule = LoadLibraryExW((ExecutableFolder() + L"toolchain-probe\\ToolchainProbe.dll").c_str(),
                             nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(nullptr, mModule) << "error " << GetLastError();
    // The step through void (*)() keeps GCC from warning about a cast between unlike function
    // types.
    auto getApi = reinterpret_cast<GetProbeApiFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(mModule, "GetProbeApi")));
    ASSERT_NE(nullptr, getApi);
    // Points into the library's data and is valid until TearDown frees the module.
    mApi = getApi();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no module to free.
    if (mModule) {
      EXPECT_TRUE(FreeLibrary(mModule));
    }
  }

  HMODULE mModule = nullptr;
  const ProbeApi* mApi = nullptr;
};

TEST_F(RuntimeAcrossModulesTest, RegisteredMessageIdsAgreeAcrossModules) {
  const UINT here = RegisterWindowMessageW(L"Toolchain.Registered.A");
  // Registered messages get their ids from the range 0xC000 to 0xFFFF.
  EXPECT_GE(here, 0xC000u);
  EXPECT_LE(here, 0xFFFFu);
  EXPECT_EQ(here, mApi->registerMessage(L"Toolchain.Registered.A"));
  EXPECT_EQ(here, RegisterWindowMessageW(L"Toolchain.Registered.A"));
  EXPECT_NE(here, mApi->registerMessage(L"Toolchain.Registered.B"));
}

TEST_F(RuntimeAcrossModulesTest, TheSharedRuntimeIsTheCopyBesideTheExecutable) {
  for (const wchar_t* name : {L"libstdc++-6.dll", L"libgcc_s_seh-1.dll", L"libwinpthread-1.dll"}) {
    HMODULE runtime = GetModuleHandleW(name);
    ASSERT_NE(nullptr, runtime) << "not loaded: " << testing::PrintToString(std::wstring(name));
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(runtime, path, MAX_PATH);
    std::wstring folder(path, length);
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
    // Compared without regard to case, since Windows paths may differ in case and still name the
    // same folder.
    EXPECT_EQ(CSTR_EQUAL, CompareStringOrdinal(folder.c_str(), -1, ExecutableFolder().c_str(), -1, TRUE))
        << testing::PrintToString(std::wstring(path, length));
  }
}

TEST_F(RuntimeAcrossModulesTest, ExceptionsThrownInTheLibraryAreCaughtByType) {
  try {
    // The handler below matches only if both modules agree on the identity of ProbeError's type
    // information.
    mApi->throwProbeError(42);
    FAIL() << "nothing thrown";
  } catch (const ProbeError& error) {
    EXPECT_EQ(42, error.code);
    EXPECT_STREQ("thrown in the probe library", error.what());
  }
  EXPECT_THROW(mApi->throwOutOfRange(), std::out_of_range);

  std::exception_ptr captured = mApi->captureError();
  ASSERT_TRUE(captured);
  try {
    // Caught as the base class on purpose: the cast then shows that the object still has its full
    // type after the crossing.
    std::rethrow_exception(captured);
  } catch (const std::runtime_error& error) {
    EXPECT_NE(nullptr, dynamic_cast<const ProbeError*>(&error));
  }
}

TEST_F(RuntimeAcrossModulesTest, MutexAndConditionVariableAreSharedWithTheLibrary) {
  std::mutex mutex;
  mutex.lock();
  // This thread holds the mutex, so the library's thread must find it taken; after the unlock it
  // must get it.
  EXPECT_FALSE(mApi->tryLockFromNewThread(mutex));
  mutex.unlock();
  EXPECT_TRUE(mApi->tryLockFromNewThread(mutex));

  std::condition_variable changed;
  bool flag = false;
  std::thread waiter([&] { mApi->waitUntilSet(mutex, changed, flag); });
  {
    // The flag changes under the mutex, so the waiter cannot miss it between its test and its
    // sleep. If the flag is set before the waiter gets the lock, it does not sleep at all.
    std::lock_guard<std::mutex> lock(mutex);
    flag = true;
  }
  changed.notify_all();
  waiter.join();
}

TEST_F(RuntimeAcrossModulesTest, ThreadsHaveOneIdentityInEveryModule) {
  // With a run-time per module, ids are each copy's own sequence numbers; a thread that only one
  // module has seen puts the copies out of step.
  std::thread([] {}).join();
  EXPECT_EQ(std::this_thread::get_id(), mApi->currentThreadId());

  std::thread::id seenByLibrary;
  std::thread startedHere([&] { seenByLibrary = mApi->currentThreadId(); });
  // Read before the join, after which the thread object no longer has an id.
  const std::thread::id startedHereId = startedHere.get_id();
  startedHere.join();
  EXPECT_EQ(startedHereId, seenByLibrary);

  std::thread::id seenHere;
  // The library joins its thread before it returns, so seenHere is written by the time it is
  // compared.
  const std::thread::id startedThereId = mApi->runOnNewThread(
      [](void* context) { *static_cast<std::thread::id*>(context) = std::this_thread::get_id(); },
      &seenHere);
  EXPECT_EQ(startedThereId, seenHere);
}

TEST_F(RuntimeAcrossModulesTest, ThreadLocalDataInTheLibraryIsPerThread) {
  mApi->threadCounter() = 5;
  int onOtherThread = -1;
  std::thread([&] {
    onOtherThread = mApi->threadCounter();
    mApi->threadCounter() = 9;
  }).join();
  // A new thread starts with its own 0, not this thread's 5, and the 9 it stores does not come
  // back here.
  EXPECT_EQ(0, onOtherThread);
  EXPECT_EQ(5, mApi->threadCounter());
}

TEST_F(RuntimeAcrossModulesTest, ContainersChangeOwnerBetweenModules) {
  // The set is allocated in the library, then grown and deleted here, which works only with one
  // heap for both modules.
  std::unique_ptr<std::set<std::wstring>> names(mApi->makeNames());
  names->insert(L"added by the test executable, long enough for the heap");
  // Two names from the library and one from here.
  EXPECT_EQ(3u, names->size());
  EXPECT_EQ(1u, names->count(L"made by the probe library, long enough for the heap"));
  names.reset();

  auto* list = new std::list<std::wstring>{L"made by the test executable, long enough for the heap"};
  std::wstring joined;
  // The library deletes the list, so no smart pointer holds it here and it must not be touched
  // afterwards.
  mApi->appendAndDestroy(list, &joined);
  EXPECT_EQ(L"made by the test executable, long enough for the heap;appended by the probe library;", joined);
}

}  // namespace
