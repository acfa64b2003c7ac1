/*
 * Checks that MessageBoxW hands each box to the presenter installed at that moment, and that
 * presenters can be swapped, restored and replaced while other threads show boxes. A test makes a
 * Recorder, installs its static function with the recorder as context, shows boxes and compares
 * what was recorded and answered. The presenter is shared by the whole process, so the fixture
 * remembers what it displaced and puts it back after the test.
 */
#include "Platform/Dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds its own copies of the strings, so a record stays valid after the presenter call has
// returned.
struct Box {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT style;
};

// Records every box and answers with a fixed value.
struct Recorder {
  // Guards boxes, since a box is recorded on the thread that shows it; answer is set once, before
  // installation, and needs no lock.
  std::mutex lock;
  std::vector<Box> boxes;
  int answer;

  explicit Recorder(int a) : answer(a) {}

  // Static, to fit the plain function pointer of a presenter; the recorder arrives through context
  // and must live as long as boxes can reach it.
  static int Present(HWND owner, const CString& text, const CString& caption, UINT style, void* context) {
    auto* self = static_cast<Recorder*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->boxes.push_back({owner, text.Str(), caption.Str(), style});
    return self->answer;
  }

  std::size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return boxes.size();
  }
};

// Installs a presenter for one test and puts back whatever was there before.
class DialogTest : public ::testing::Test {
protected:
  // Runs after the test body, when its local recorders are gone, so no thread may still be showing
  // boxes by then.
  void TearDown() override {
    if (mInstalled) Platform::SetMessageBoxPresenter(mPrevious, mPreviousContext);
  }

  void Install(Recorder& recorder) {
    void* previousContext = nullptr;
    Platform::MessageBoxPresenter previous =
        Platform::SetMessageBoxPresenter(&Recorder::Present, &recorder, &previousContext);
    // Only the first call saves the displaced presenter; a later one would save the test's own
    // recorder and restore that.
    if (!mInstalled) {
      mPrevious = previous;
      mPreviousContext = previousContext;
      mInstalled = true;
    }
  }

  bool mInstalled = false;
  Platform::MessageBoxPresenter mPrevious = nullptr;
  void* mPreviousContext = nullptr;
};

TEST_F(DialogTest, InstalledPresenterSeesBoxesFromEveryThread) {
  Recorder recorder(IDNO);
  Install(recorder);
  // An arbitrary value that is only recorded and compared, never used as a window.
  const HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
  std::vector<std::thread> threads;
  std::atomic<int> answers{0};
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &answers] {
      const std::wstring text = L"from thread " + std::to_wstring(t);
      if (MessageBoxW(nullptr, text.c_str(), L"Worker", MB_YESNO | MB_ICONWARNING) == IDNO) ++answers;
    });
  }
  // Joining first makes the main thread's box the third, at index 2, and lets the checks below
  // read boxes without the lock.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(IDNO, MessageBoxW(owner, L"main \u00e9", nullptr, MB_OK | MB_ICONERROR));
  EXPECT_EQ(2, answers.load());

  ASSERT_EQ(3u, recorder.boxes.size());
  std::vector<std::wstring> texts;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(L"Worker", recorder.boxes[i].caption);
    EXPECT_EQ(MB_YESNO | MB_ICONWARNING, recorder.boxes[i].style);
    EXPECT_EQ(nullptr, recorder.boxes[i].owner);
    texts.push_back(recorder.boxes[i].text);
  }
  // The workers may arrive in either order, so the texts are sorted before comparing.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ((std::vector<std::wstring>{L"from thread 0", L"from thread 1"}), texts);
  EXPECT_EQ(owner, recorder.boxes[2].owner);
  EXPECT_EQ(L"main \u00e9", recorder.boxes[2].text);
  EXPECT_EQ(L"Error", recorder.boxes[2].caption);  // the caption a box without one gets
}

TEST_F(DialogTest, SetReturnsThePreviousPresenterAndRestores) {
  Recorder first(IDOK), second(IDCANCEL);
  Install(first);
  void* context = nullptr;
  // Calls the platform directly, so what Install saved for TearDown stays untouched.
  EXPECT_EQ(&Recorder::Present, Platform::SetMessageBoxPresenter(&Recorder::Present, &second, &context));
  EXPECT_EQ(&first, context);
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, L"to second", L"c", MB_OKCANCEL));
  Platform::SetMessageBoxPresenter(&Recorder::Present, &first);
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, L"to first", L"c", MB_OKCANCEL));
  EXPECT_EQ(1u, first.Count());
  EXPECT_EQ(1u, second.Count());
  // A null presenter puts the default one back.
  Platform::SetMessageBoxPresenter(nullptr, &second);
  // Preset to a non-null value, so the null check below proves that the call wrote it and that the
  // context given with a null presenter was dropped.
  context = &second;
  EXPECT_EQ(&Platform::DefaultMessageBoxPresenter, Platform::SetMessageBoxPresenter(&Recorder::Present, &first, &context));
  EXPECT_EQ(nullptr, context);
}

TEST_F(DialogTest, InstallingWhileOtherThreadsShowBoxes) {
  Recorder a(IDYES), b(IDNO);
  Install(a);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const int answer = MessageBoxW(nullptr, L"busy", L"c", MB_YESNO);
        // Either recorder may answer during a switch, but any other value came from neither.
        if (answer != IDYES && answer != IDNO) ++wrong;
      }
    });
  }
  // Switch presenters until both have seen boxes from the workers (generous limit).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Even rounds install b and odd ones a, starting with b; if time runs out, the count checks at
  // the end fail.
  for (int i = 0; (a.Count() < 100 || b.Count() < 100) && std::chrono::steady_clock::now() < deadline; ++i) {
    Platform::SetMessageBoxPresenter(&Recorder::Present, (i % 2) ? &a : &b);
    std::this_thread::yield();
  }
  Platform::SetMessageBoxPresenter(&Recorder::Present, &a);
  stop = true;
  // The workers use locals of this test, so they must end before it returns.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_GE(a.Count(), 100u);
  EXPECT_GE(b.Count(), 100u);
}

// On Windows the default presenter is the system's message box, which waits for a person.
#ifndef _WIN32
TEST_F(DialogTest, DefaultPresenterWritesToStandardErrorAndAnswersOk) {
  // Whatever earlier tests installed, put the default one in place for this test.
  void* previousContext = nullptr;
  // Without a recorder Install doesn't fit, so the fixture's fields are filled by hand for
  // TearDown.
  mPrevious = Platform::SetMessageBoxPresenter(nullptr, nullptr, &previousContext);
  mPreviousContext = previousContext;
  mInstalled = true;
  ::testing::internal::CaptureStderr();
  const int first = MessageBoxW(nullptr, L"Job ended with -3 \u00fc", L"Plug-in \u20ac", MB_OK | MB_ICONWARNING);
  const int second = MessageBoxW(nullptr, L"Proceed?", nullptr, MB_YESNO);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(IDOK, first);
  // The answer is IDOK even though a yes/no box offers no such button.
  EXPECT_EQ(IDOK, second);
  // Each box is one UTF-8 line of caption, colon and text: U+20AC becomes e2 82 ac, U+00FC becomes
  // c3 bc, and the null caption reads Error.
  EXPECT_EQ("Plug-in \xe2\x82\xac: Job ended with -3 \xc3\xbc\nError: Proceed?\n", written);
}
#endif

}  // namespace
