// The two messaging figures of MessagingBench for a build without Google Benchmark (Windows):
//   post hop:   a post to a thread asleep in its message loop whose handler posts back, per hop;
//   send:       a cross-thread SendMessageW to a window whose thread sleeps in GetMessageW, per
//               round trip;
// each beside both floors of a hop, measured in the same binary: a mutex + condition-variable
// hand-off between two threads (HandOff.h) and the system's own PostThreadMessageW to a thread
// waiting in GetMessageW (SystemHop.h). The send is also put beside a bare SendMessageW to a
// window of a class with a plain procedure. Rounds are interleaved (Timing.h).
//   MessagingTiming [round trips] [rounds]     (default 5000 round trips per figure, 5 rounds)

#include "HandOff.h"
#include "SystemHop.h"
#include "Timing.h"

#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

using Timing::Clock;
using Timing::MicrosecondsPer;

const UINT UWM_TIMING_PING = RegisterWindowMessageW(L"MessagingTiming.Ping");

// Posts every ping back to the thread id in lParam.
class CEchoThread : public CWinThread {
public:
  CEchoThread() { m_bAutoDelete = FALSE; }

protected:
  void OnPing(WPARAM wParam, LPARAM lParam) {
    ::PostThreadMessageW(static_cast<DWORD>(lParam), UWM_TIMING_PING, wParam, 0);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEchoThread, CWinThread)
  ON_REGISTERED_THREAD_MESSAGE(UWM_TIMING_PING, OnPing)
END_MESSAGE_MAP()

class CEchoWnd : public CWnd {
protected:
  LRESULT OnPing(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam + 1); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEchoWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_TIMING_PING, OnPing)
END_MESSAGE_MAP()

Clock::duration PostRoundTrips(long rounds) {
  CEchoThread echo;
  echo.CreateThread();
  const DWORD self = GetCurrentThreadId();
  MSG msg;
  const auto start = Clock::now();
  for (long i = 0; i < rounds; ++i) {
    ::PostThreadMessageW(echo.m_nThreadID, UWM_TIMING_PING, static_cast<WPARAM>(i), static_cast<LPARAM>(self));
    GetMessageW(&msg, nullptr, 0, 0);
  }
  const auto elapsed = Clock::now() - start;
  echo.PostThreadMessage(WM_QUIT, 0, 0);
  WaitForSingleObject(echo.m_hThread, INFINITE);
  return elapsed;
}

// Round trips of SendMessageW to a window made on a thread of its own by makeWindow, whose
// procedure answers a ping with wParam + 1.
template <typename MakeWindow>
Clock::duration SendRoundTrips(long rounds, UINT ping, MakeWindow makeWindow) {
  CEvent ready(FALSE, TRUE);
  HWND hwnd = nullptr;
  DWORD ownerId = 0;
  std::thread owner([&] {
    auto window = makeWindow();
    hwnd = window.first;
    ownerId = GetCurrentThreadId();
    ready.SetEvent();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0))
      DispatchMessageW(&msg);
    window.second();
  });
  WaitForSingleObject(ready, INFINITE);
  LRESULT sum = 0;
  const auto start = Clock::now();
  for (long i = 0; i < rounds; ++i)
    sum += ::SendMessageW(hwnd, ping, 1, 0);
  const auto elapsed = Clock::now() - start;
  ::PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
  owner.join();
  if (sum != 2 * rounds)
    std::fprintf(stderr, "MessagingTiming: a send was not answered\n");
  return elapsed;
}

Clock::duration FrameworkSendRoundTrips(long rounds) {
  return SendRoundTrips(rounds, UWM_TIMING_PING, [] {
    auto* wnd = new CEchoWnd;
    wnd->Create(nullptr, L"echo", WS_CHILD, RECT{0, 0, 1, 1}, nullptr, 0);
    return std::make_pair(wnd->GetSafeHwnd(), [wnd] { delete wnd; });
  });
}

constexpr UINT kBarePing = WM_APP + 2;

LRESULT CALLBACK BareProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kBarePing)
    return static_cast<LRESULT>(wParam + 1);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

Clock::duration BareSendRoundTrips(long rounds) {
  static const wchar_t kClass[] = L"MessagingTimingBare";
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &BareProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered)
    std::fprintf(stderr, "MessagingTiming: no window class for the bare send\n");
  return SendRoundTrips(rounds, kBarePing, [] {
    HWND hwnd = CreateWindowExW(0, kClass, L"bare", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    return std::make_pair(hwnd, [hwnd] { DestroyWindow(hwnd); });
  });
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 5000;
  const long repeats = argc > 2 ? std::atol(argv[2]) : 5;
  if (rounds <= 0 || repeats <= 0) {
    std::fprintf(stderr, "usage: MessagingTiming [round trips] [rounds]\n");
    return 2;
  }
  // Every path once, so that thread start-up and first-use costs stay out of the figures.
  const long warm = rounds / 10 + 1;
  HandOffRoundTrips(warm);
  SystemRoundTrips(warm);
  PostRoundTrips(warm);
  FrameworkSendRoundTrips(warm);
  BareSendRoundTrips(warm);

  Timing::Series post{"post hop"}, send{"send"}, cvHop{"cv hop"}, systemHop{"system hop"}, cvTwo{"2 cv hops"},
      systemTwo{"2 system hops"}, bareSend{"bare send"};
  for (long r = 0; r < repeats; ++r) {
    const double cv = MicrosecondsPer(HandOffRoundTrips(rounds), rounds);
    const double system = MicrosecondsPer(SystemRoundTrips(rounds), rounds);
    // A round trip is two hops.
    cvHop.Add(cv / 2);
    systemHop.Add(system / 2);
    cvTwo.Add(cv);
    systemTwo.Add(system);
    post.Add(MicrosecondsPer(PostRoundTrips(rounds), 2 * rounds));
    send.Add(MicrosecondsPer(FrameworkSendRoundTrips(rounds), rounds));
    bareSend.Add(MicrosecondsPer(BareSendRoundTrips(rounds), rounds));
  }
  std::printf("medians of %ld rounds of %ld round trips; ratio of the medians (lowest-highest round)\n", repeats,
              rounds);
  Timing::Report(post, {&cvHop, &systemHop});
  Timing::Report(send, {&cvTwo, &systemTwo, &bareSend});
  std::printf("rounds:\n");
  Timing::ReportRounds({&post, &cvHop, &systemHop, &send, &bareSend});
  return 0;
}
