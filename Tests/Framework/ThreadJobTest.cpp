// Worker jobs: result, exit code and warning box; progress posts; abort requests and Shutdown.

#include "ErrorLibrary.h"
#include "ManagerTestAccess.h"
#include "PluginManager.h"
#include "TestSupport/Strings.h"
#include "TestSupport/Wait.h"
#include "ThreadJob.h"

#include "Platform/Dialog.h"
#include "Platform/Module.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Runs jobs on real worker threads and checks what they leave behind: exit code, stored result,
// warning box, posted messages and abort flag. TestJob runs a body given by the test and keeps a
// handle of the run's thread; BoxRecorder stands in for the message box; Receiver owns a window on
// a second thread for progress posts. A test sets body and onShow, calls Begin, waits through
// Thread or ExitCode, and then reads what the worker recorded. The limit below bounds the polls
// and thread waits, so a job that hangs shows up as a failed check.
constexpr DWORD kLimitMs = 10000;

using TestSupport::WaitFor;

// One call to the presenter: its arguments, and the thread that asked for the box.
struct Box {
  HWND owner;
  CString text;
  CString caption;
  UINT style;
  std::thread::id thread;
};

// Records message boxes instead of showing them; onShow runs inside the box, as a user would.
class BoxRecorder {
public:
  // The presenter is process-wide state, so the previous one is kept with its context and put back
  // by the destructor. The context is this object, which must therefore stay alive while it is
  // installed.
  BoxRecorder() { mPrevious = Platform::SetMessageBoxPresenter(&Present, this, &mPreviousContext); }
  ~BoxRecorder() { Platform::SetMessageBoxPresenter(mPrevious, mPreviousContext); }

  // Gives a copy made under the lock, because a worker may still be adding a box while the test
  // looks.
  std::vector<Box> Boxes() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mBoxes;
  }

  std::function<void()> onShow;  // set before the job begins

private:
  static int Present(HWND owner, const CString& text, const CString& caption, UINT style, void* context) {
    auto* self = static_cast<BoxRecorder*>(context);
    // Called before the lock is taken and before the box is recorded. The callback may thus block
    // for long without holding up Boxes(), and a box appears in the list only after it has closed.
    if (self->onShow)
      self->onShow();
    std::lock_guard<std::mutex> lock(self->mMutex);
    self->mBoxes.push_back(Box{owner, text, caption, style, std::this_thread::get_id()});
    // Answers as if the user had pressed OK.
    return IDOK;
  }

  mutable std::mutex mMutex;
  std::vector<Box> mBoxes;
  Platform::MessageBoxPresenter mPrevious = nullptr;
  void* mPreviousContext = nullptr;
};

// A job whose body the test gives. Each run keeps a handle of its own thread, so the test can
// wait for the end and read the exit code after the platform's thread object has gone.
class TestJob : public CThreadJob {
public:
  ~TestJob() override {
    // The worker runs Execute of this class and uses its body, mutex and vectors, so it must have
    // ended before they are destroyed; a Shutdown in the base destructor would come too late. The
    // handles are closed after that.
    Shutdown();
    for (HANDLE handle : mThreads)
      CloseHandle(handle);
  }

  // Runs on the worker thread and is set while no run is active. An empty body counts as a
  // successful job.
  std::function<int(TestJob&)> body;

  BOOL Aborting() const { return IsAbortRequested(); }
  // Read without a lock, so tests call it after ExitCode has seen the thread end.
  int Result() const { return mnResult; }
  void Progress(UINT wParam, LONG lParam) { OnProgress(wParam, lParam); }

  // Thread handle of run number `run` (0 first), once its body has started; null after the limit.
  HANDLE Thread(std::size_t run) {
    std::unique_lock<std::mutex> lock(mMutex);
    // Runs are counted from 0 and add one handle each, so run 1 has started once the vector holds
    // two.
    mStarted.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return mThreads.size() > run; });
    // The wait can also end by its time limit, so the size is tested again before indexing. The
    // handle stays the job's own; callers must not close it.
    return mThreads.size() > run ? mThreads[run] : nullptr;
  }

  // Exit code of run `run` once its thread has ended; STILL_ACTIVE if it did not end in time.
  DWORD ExitCode(std::size_t run) {
    HANDLE thread = Thread(run);
    // Stays in place when the run never started or did not end. Start and end have a limit each,
    // so this call can take up to 20 seconds.
    DWORD code = STILL_ACTIVE;
    if (thread != nullptr && WaitForSingleObject(thread, kLimitMs) == WAIT_OBJECT_0)
      GetExitCodeThread(thread, &code);
    return code;
  }

  // What each body saw when it started.
  std::vector<BOOL> abortAtStart;
  // These vectors get one entry per run, so index 1 belongs to the second Begin. The worker writes
  // them under mMutex; tests read them without it, after that run has ended.
  std::vector<bool> ownThreadObject;
  std::vector<std::thread::id> bodyThread;
  // Set once the body has come back, which is before the thread ends. A body that throws leaves it
  // unchanged, and it stays true until a test resets it.
  std::atomic<bool> returned{false};

protected:
  int Execute() override {
    HANDLE self = nullptr;
    // GetCurrentThread gives a pseudo handle that means the calling thread wherever it is used.
    // The duplicate is a real handle that the test's thread can wait on, and it keeps the exit
    // code readable after the thread has ended.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      abortAtStart.push_back(IsAbortRequested());
      // The null check matters because two null pointers would also compare equal.
      ownThreadObject.push_back(GetThread() != nullptr && GetThread() == AfxGetThread());
      bodyThread.push_back(std::this_thread::get_id());
      mThreads.push_back(self);
    }
    // Waiters are woken before the body runs, so Thread can return while the job is still busy.
    mStarted.notify_all();
    const int result = body ? body(*this) : ErrorLibrary::SUCCESSFUL;
    returned = true;
    return result;
  }

private:
  std::mutex mMutex;
  std::condition_variable mStarted;
  std::vector<HANDLE> mThreads;
};

// A body that runs until it is asked to stop, and then still needs a moment to wind down, so a
// Shutdown that does not wait for it returns visibly early.
int RunUntilAborted(TestJob& job) {
  if (!WaitFor([&] { return job.Aborting() != FALSE; }))
    return ErrorLibrary::NOTSUCCESSFUL;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ErrorLibrary::SUCCESSFUL;
}

// The English satellite supplies the framework's texts; no plug-in is loaded unless a test loads one.
class ThreadJobTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The manager exists before any job asks it for the loaded plug-in.
    ASSERT_NE(PluginManager::Instance(), nullptr);
    mSavedTexts = PluginManager::mhSatResHandle;
    mENU = LoadLibraryW(CString::FromUtf8(PLUGIN_SATELLITE_ENU));
    ASSERT_NE(mENU, nullptr);
    PluginManager::mhSatResHandle = mENU;
  }
  void TearDown() override {
    // The shared handle is put back before the library is freed, so it does not name an unloaded
    // module. The null check is for a SetUp that stopped early, since GoogleTest calls TearDown
    // even then.
    PluginManager::mhSatResHandle = mSavedTexts;
    if (mENU != nullptr)
      FreeLibrary(mENU);
  }

  // Builds the expected warning from string 114 of the same satellite, so the tests need not
  // repeat its wording.
  CString FailureText(int result) const {
    CString pattern;
    pattern.LoadString(mENU, 114);
    CString text;
    text.Format(pattern, result);
    return text;
  }

  // A fixture member outlives the jobs that tests declare locally, so the recorder is still
  // installed while a job's destructor calls Shutdown.
  BoxRecorder mBoxes;
  HINSTANCE mSavedTexts = nullptr;
  HINSTANCE mENU = nullptr;
};

// --- result, exit code and warning box -----------------------------------------------------------

struct ResultCase {
  const char* title;
  int result;
  // When set, the body throws and the result above is not used.
  bool throws;
  // The result's 32 bits read as unsigned: -1 becomes 0xFFFFFFFF, and 0xFFFFFFFC is -4. The test
  // casts it back to int to compare it with Result().
  DWORD exitCode;
  friend void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.title; }
};

class JobResult : public ThreadJobTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(JobResult, BecomesExitCodeAndWarnsUnlessSuccessful) {
  const ResultCase& c = GetParam();
  TestJob job;
  job.body = [&](TestJob&) {
    if (c.throws)
      throw std::runtime_error("job failed");
    return c.result;
  };
  // Atomic because the box is shown on the worker thread while the test's thread waits.
  std::atomic<bool> threadDuringBox{false};
  mBoxes.onShow = [&] { threadDuringBox = job.GetThread() != nullptr; };

  EXPECT_EQ(job.GetThread(), nullptr);
  ASSERT_EQ(job.Begin(nullptr, 0), 1);
  EXPECT_EQ(job.ExitCode(0), c.exitCode);
  // The thread is known to be over here, so the job must have let go of its thread object by
  // itself, without a Shutdown.
  EXPECT_EQ(job.GetThread(), nullptr);
  EXPECT_EQ(job.Result(), static_cast<int>(c.exitCode));
  ASSERT_EQ(job.ownThreadObject.size(), 1u);
  EXPECT_TRUE(job.ownThreadObject[0]) << "GetThread in the body is the body's thread object";

  const std::vector<Box> boxes = mBoxes.Boxes();
  if (c.exitCode == 0) {
    EXPECT_TRUE(boxes.empty());
    return;
  }
  ASSERT_EQ(boxes.size(), 1u);
  const CString text = FailureText(static_cast<int>(c.exitCode));
  // If the string were missing, the expected and the recorded text could both be empty and still
  // match. Looking for the number, such as -4, shows that a real pattern was filled in.
  ASSERT_NE(text.Find(std::to_wstring(static_cast<int>(c.exitCode)).c_str()), -1) << text.ToUtf8();
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_EQ(boxes[0].caption, CString()) << "no plug-in is loaded";
  EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // The warning must come from the worker itself, not from the thread that called Begin.
  EXPECT_EQ(boxes[0].thread, job.bodyThread[0]);
  EXPECT_TRUE(threadDuringBox) << "the job runs until its box is closed";
}

// The titles become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The throwing row has result 0 but expects 0xFFFFFFFF, so an exception that was
// swallowed as success would fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobResult,
    ::testing::Values(ResultCase{"successful", ErrorLibrary::SUCCESSFUL, false, 0u},
                      ResultCase{"not_successful", ErrorLibrary::NOTSUCCESSFUL, false, 0xFFFFFFFFu},
                      ResultCase{"other_code", ErrorLibrary::DONOTLOADPLUGINUI, false, 0xFFFFFFFCu},
                      ResultCase{"positive_code", 7, false, 7u},
                      ResultCase{"body_throws", 0, true, 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.title); });

TEST_F(ThreadJobTest, FailureBoxIsCaptionedWithTheLoadedPluginsName) {
  PluginManager& manager = *PluginManager::Instance();
  // Stops the manager on every way out, including the early return of a failed ASSERT. It is
  // declared before the job, so the job is destroyed first, while the manager still runs.
  struct Started {
    PluginManager& manager;
    ~Started() { ManagerTestAccess::Stop(manager); }
  } started{manager};
  ASSERT_TRUE(ManagerTestAccess::Start(manager));
  TestPluginRecord record;
  record.id = L"job.owner";
  record.name = L"Job owner";
  record.libraries = {CString::FromUtf8(RUNTIME_PLUGIN_FILE)};
  ManagerTestAccess::Register(manager, record);
  ASSERT_EQ(manager.LoadPlugin(record.id, nullptr), ErrorLibrary::SUCCESSFUL);
  ASSERT_NE(manager.GetLoadedPluginMetadata(), nullptr);

  TestJob job;
  job.body = [](TestJob&) { return ErrorLibrary::NOTSUCCESSFUL; };
  ASSERT_EQ(job.Begin(nullptr, 0), 1);
  EXPECT_EQ(job.ExitCode(0), 0xFFFFFFFFu);

  const std::vector<Box> boxes = mBoxes.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, CString(L"Job owner"));
  EXPECT_EQ(boxes[0].text, FailureText(-1));
}

// --- progress --------------------------------------------------------------------------------------

constexpr UINT kProgress = WM_APP + 1;
// The WM_APP range is left to applications, so the system does not send these by itself. Separate
// values keep the marker and the question apart from progress posts.
constexpr UINT kMarker = WM_APP + 2;
constexpr UINT kAsk = WM_APP + 3;

// A window on a thread of its own that records what it receives.
class Receiver {
public:
  Receiver() {
    // Started in the constructor's body, not in the initializer list: mThread is declared before
    // the mutex and condition that Run uses, and those must exist first.
    mThread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mMutex);
    mReady.wait(lock, [&] { return mWindow != nullptr; });
  }
  ~Receiver() {
    // WM_QUIT ends the loop in Run. The join must follow, because destroying a joinable
    // std::thread terminates the process.
    PostThreadMessageW(mThreadId, WM_QUIT, 0, 0);
    mThread.join();
  }

  HWND Window() const { return mWindow; }

  // Everything received before a marker posted now; posts made before this call, by threads
  // that have ended, are all among them (each thread's posts keep their order).
  std::vector<MSG> ReceivedSoFar() {
    // With no valid window the post fails, and the call returns at once instead of waiting for a
    // marker that cannot arrive.
    if (!PostMessageW(mWindow, kMarker, 0, 0))
      return {};
    std::unique_lock<std::mutex> lock(mMutex);
    mReady.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return mMarkerSeen; });
    mMarkerSeen = false;
    // Hands the list over and leaves an empty one, so a later call gives only newer messages.
    return std::exchange(mReceived, {});
  }

private:
  class RecordingWnd : public CWnd {
  public:
    explicit RecordingWnd(Receiver& owner) : mOwner(owner) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      // False while the window is created and destroyed, so those messages stay out of the list.
      // Only the window's own thread touches the flag, so it needs no lock.
      if (mRecording) {
        std::lock_guard<std::mutex> lock(mOwner.mMutex);
        if (message == kMarker)
          mOwner.mMarkerSeen = true;
        else
          mOwner.mReceived.push_back(Received(message, wParam, lParam));
        mOwner.mReady.notify_all();
      }
      return CWnd::WindowProc(message, wParam, lParam);
    }
    bool mRecording = false;

  private:
    // The fields the tests read; the systems' MSG differ in the rest.
    MSG Received(UINT message, WPARAM wParam, LPARAM lParam) const {
      MSG msg{};
      msg.hwnd = m_hWnd;
      msg.message = message;
      msg.wParam = wParam;
      msg.lParam = lParam;
      return msg;
    }
    Receiver& mOwner;
  };

  void Run() {
    // The window lives on this thread's stack because a window is pumped and destroyed by the
    // thread that created it.
    RecordingWnd window(*this);
    const BOOL created = window.Create(nullptr, L"progress", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0);
    // Switched on before the handle is published, so a post made by a test cannot slip past
    // unrecorded.
    window.mRecording = true;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mThreadId = GetCurrentThreadId();
      // The constructor waits for a non-null handle. A failed creation therefore stores -1, which
      // ends that wait and which the test then rejects.
      mWindow = created ? window.GetSafeHwnd() : reinterpret_cast<HWND>(-1);
    }
    mReady.notify_all();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0))
      DispatchMessageW(&msg);
    window.mRecording = false;
  }

  std::thread mThread;
  DWORD mThreadId = 0;
  HWND mWindow = nullptr;
  std::mutex mMutex;
  std::condition_variable mReady;
  std::vector<MSG> mReceived;
  bool mMarkerSeen = false;
};

struct ProgressCase {
  const char* title;
  bool window;
  UINT message;
  friend void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.title; }
};

class JobProgress : public ThreadJobTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(JobProgress, PostsValuesUnchangedAndInOrderOnlyWithWindowAndMessage) {
  const ProgressCase& c = GetParam();
  // The values sit at the ends of their ranges, where a wrong conversion shows: 0xFFFFFFFF must
  // not be widened to a negative number, and INT_MIN must keep its sign.
  const std::vector<std::pair<UINT, LONG>> steps = {
      {0u, 0}, {1u, -1}, {0xFFFFFFFFu, INT_MIN}, {42u, INT_MAX}, {7u, 100}};
  Receiver receiver;
  ASSERT_NE(receiver.Window(), reinterpret_cast<HWND>(-1));
  TestJob job;
  job.body = [&](TestJob& self) {
    for (const auto& step : steps)
      self.Progress(step.first, step.second);
    return ErrorLibrary::SUCCESSFUL;
  };

  ASSERT_EQ(job.Begin(c.window ? receiver.Window() : nullptr, c.message), 1);
  // Waiting for the thread's end comes before ReceivedSoFar, whose marker only follows posts that
  // have already been made.
  EXPECT_EQ(job.ExitCode(0), 0u);
  EXPECT_TRUE(mBoxes.Boxes().empty());

  const std::vector<MSG> received = receiver.ReceivedSoFar();
  if (!c.window || c.message == 0) {
    EXPECT_TRUE(received.empty()) << received.size() << " messages";
    return;
  }
  // Fatal on a mismatch, because the loop indexes both lists with the same number.
  ASSERT_EQ(received.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(received[i].hwnd, receiver.Window());
    EXPECT_EQ(received[i].message, c.message);
    EXPECT_EQ(received[i].wParam, static_cast<WPARAM>(steps[i].first)) << "step " << i;
    EXPECT_EQ(static_cast<LONG>(received[i].lParam), steps[i].second) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JobProgress,
                         ::testing::Values(ProgressCase{"window_and_message", true, kProgress},
                                           ProgressCase{"no_window", false, kProgress},
                                           ProgressCase{"message_zero", true, 0u}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                           return std::string(info.param.title);
                         });

// --- abort and Shutdown ----------------------------------------------------------------------------

TEST_F(ThreadJobTest, ShutdownWithoutARunningJobLeavesTheAbortFlag) {
  TestJob job;
  // Both values are tried, so a Shutdown that sets the flag fails as surely as one that clears it.
  for (bool abort : {true, false}) {
    job.SetAbort(abort);
    job.Shutdown();
    EXPECT_EQ(job.Aborting(), abort ? TRUE : FALSE) << "before Begin";
  }
  ASSERT_EQ(job.Begin(nullptr, 0), 1);
  ASSERT_EQ(job.ExitCode(0), 0u);
  for (bool abort : {false, true}) {
    job.SetAbort(abort);
    job.Shutdown();
    EXPECT_EQ(job.Aborting(), abort ? TRUE : FALSE) << "after the end";
  }
}

// Shutdown waits for the body and for a failure box that stays open a while.
class ShutdownWhileRunning : public ThreadJobTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShutdownWhileRunning, AbortsAndReturnsOnlyOnceTheJobHasEnded) {
  const int result = GetParam();
  TestJob job;
  // Returns 1 if the abort request never came, a code that neither parameter expects.
  job.body = [&](TestJob& self) { return RunUntilAborted(self) == ErrorLibrary::SUCCESSFUL ? result : 1; };
  std::atomic<bool> boxClosed{false};
  mBoxes.onShow = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    boxClosed = true;
  };

  ASSERT_EQ(job.Begin(nullptr, 0), 1);
  // Waits until the body has started, so Shutdown meets a running job.
  HANDLE thread = job.Thread(0);
  ASSERT_NE(thread, nullptr);
  job.Shutdown();
  EXPECT_TRUE(job.returned);
  EXPECT_EQ(job.Aborting(), TRUE);
  EXPECT_EQ(job.GetThread(), nullptr);
  // A timeout of 0 only asks whether the thread has already ended, so the waiting must have been
  // done inside Shutdown.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(boxClosed.load(), result != ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(job.ExitCode(0), static_cast<DWORD>(result));
}

INSTANTIATE_TEST_SUITE_P(Results, ShutdownWhileRunning,
                         ::testing::Values(ErrorLibrary::SUCCESSFUL, ErrorLibrary::NOTSUCCESSFUL));

TEST_F(ThreadJobTest, ShutdownServesSendsThatTheFailureBoxNeeds) {
  // Like a host's dialog, the presenter asks a window of the thread that waits in Shutdown.
  class AskedWnd : public CWnd {
  public:
    // Runs on the thread that created the window, which is the one waiting in Shutdown, so asked
    // can be a plain bool.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == kAsk)
        asked = true;
      return CWnd::WindowProc(message, wParam, lParam);
    }
    bool asked = false;
  };
  AskedWnd window;
  ASSERT_TRUE(window.Create(nullptr, L"host", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  const HWND hwnd = window.GetSafeHwnd();

  std::thread asker;
  std::atomic<bool> answered{false};
  mBoxes.onShow = [&] {
    // Shared with the asker, which may still be blocked in its send after this callback has given
    // up and returned.
    auto reply = std::make_shared<std::promise<void>>();
    std::future<void> replied = reply->get_future();
    // SendMessage blocks until the window's thread answers. Sending from a separate thread lets
    // the callback stop waiting at the limit.
    asker = std::thread([reply, hwnd] {
      SendMessageW(hwnd, kAsk, 0, 0);
      reply->set_value();
    });
    answered = replied.wait_for(std::chrono::milliseconds(kLimitMs)) == std::future_status::ready;
  };
  TestJob job;
  job.body = [](TestJob& self) { return RunUntilAborted(self) == ErrorLibrary::SUCCESSFUL ? -1 : 1; };
  ASSERT_EQ(job.Begin(nullptr, 0), 1);
  ASSERT_NE(job.Thread(0), nullptr);
  job.Shutdown();
  // A Shutdown that waited on the thread handle alone would leave the send unanswered until the
  // limit, and this would be false.
  EXPECT_TRUE(answered.load());
  EXPECT_TRUE(window.asked);
  EXPECT_EQ(job.ExitCode(0), 0xFFFFFFFFu);
  // A send that Shutdown left waiting is served here, so that the asker can end.
  MSG msg;
  // PeekMessage runs waiting sent messages during the call; PM_NOREMOVE leaves posted ones in the
  // queue.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  asker.join();
}

TEST_F(ThreadJobTest, ConcurrentShutdownsBothWaitForTheEnd) {
  TestJob job;
  job.body = RunUntilAborted;
  ASSERT_EQ(job.Begin(nullptr, 0), 1);
  ASSERT_NE(job.Thread(0), nullptr);

  std::atomic<int> returnedBeforeEnd{0};
  auto shut = [&] {
    job.Shutdown();
    // Read right after Shutdown returns. The body still takes 50 ms after the request, so a caller
    // that was turned away early would find it false.
    if (!job.returned)
      ++returnedBeforeEnd;
  };
  std::thread first(shut);
  std::thread second(shut);
  first.join();
  second.join();
  EXPECT_EQ(returnedBeforeEnd.load(), 0);
  EXPECT_EQ(job.ExitCode(0), 0u);
}

TEST_F(ThreadJobTest, ShutdownFromTheBodyOnlyAsks) {
  TestJob job;
  // Alone, and while another thread's Shutdown holds the lock waiting for this body.
  for (bool fromOutside : {false, true}) {
    job.returned = false;
    std::atomic<BOOL> abortAfterOwnShutdown{FALSE};
    job.body = [&](TestJob& self) {
      if (fromOutside && !WaitFor([&] { return self.Aborting() != FALSE; }))
        return ErrorLibrary::NOTSUCCESSFUL;
      self.Shutdown();
      abortAfterOwnShutdown = self.Aborting();
      return ErrorLibrary::SUCCESSFUL;
    };
    const std::size_t run = fromOutside ? 1 : 0;
    ASSERT_EQ(job.Begin(nullptr, 0), 1);
    ASSERT_NE(job.Thread(run), nullptr);
    if (fromOutside)
      job.Shutdown();
    EXPECT_EQ(job.ExitCode(run), 0u) << "from outside: " << fromOutside;
    EXPECT_EQ(abortAfterOwnShutdown.load(), TRUE);
  }
}

TEST_F(ThreadJobTest, BeginAgainClearsAbortAndResult) {
  TestJob job;
  const int results[] = {ErrorLibrary::NOTSUCCESSFUL, ErrorLibrary::SUCCESSFUL};
  std::atomic<int> run{0};
  job.body = [&](TestJob&) { return results[run.load()]; };
  for (int i = 0; i < 2; ++i) {
    run = i;
    // Raised before both runs, so finding FALSE at the start of a body shows that Begin cleared
    // it.
    job.SetAbort(true);
    ASSERT_EQ(job.Begin(nullptr, 0), 1);
    EXPECT_EQ(job.ExitCode(i), static_cast<DWORD>(results[i]));
    EXPECT_EQ(job.GetThread(), nullptr);
    // The first run stores a failure and the second a success, so a result left over from the
    // first would show here.
    EXPECT_EQ(job.Result(), results[i]);
  }
  ASSERT_EQ(job.abortAtStart.size(), 2u);
  EXPECT_EQ(job.abortAtStart[0], FALSE);
  EXPECT_EQ(job.abortAtStart[1], FALSE);
  EXPECT_NE(job.Thread(0), job.Thread(1)) << "each run has a thread of its own";
  EXPECT_EQ(mBoxes.Boxes().size(), 1u) << "only the failed run warns";
}

}  // namespace
