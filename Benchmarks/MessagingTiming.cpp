// The two messaging figures of MessagingBench for a build without Google Benchmark (Windows):
//   post hop:   a post to a thread asleep in its message loop whose handler posts back, per hop;
//   send:       a cross-thread SendMessageW to a window whose thread sleeps in GetMessageW;
// each beside a bare hand-off of two auto-reset events between two threads doing the same
// work in the same binary, and the ratio of the two. Prints one line per figure.
//   MessagingTiming [rounds]      (default 20000 round trips per figure)

#include "Platform/Messages.h"
#include "Platform/Sync.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const UINT UWM_TIMING_PING = RegisterWindowMessageW(L"MessagingTiming.Ping");

using Clock = std::chrono::steady_clock;

double NanosecondsPer(Clock::duration elapsed, long count) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(count);
}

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

// Round trips of the bare hand-off: set the other thread's event, wait for ours.
Clock::duration BareRoundTrips(long rounds) {
  CEvent toEcho, back;
  std::thread echo([&] {
    for (long i = 0; i < rounds; ++i) {
      WaitForSingleObject(toEcho, INFINITE);
      SetEvent(back);
    }
  });
  const auto start = Clock::now();
  for (long i = 0; i < rounds; ++i) {
    SetEvent(toEcho);
    WaitForSingleObject(back, INFINITE);
  }
  const auto elapsed = Clock::now() - start;
  echo.join();
  return elapsed;
}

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

Clock::duration SendRoundTrips(long rounds) {
  CEvent ready(FALSE, TRUE);
  HWND hwnd = nullptr;
  DWORD ownerId = 0;
  std::thread owner([&] {
    CEchoWnd wnd;
    wnd.Create(nullptr, L"echo", WS_CHILD, RECT{0, 0, 1, 1}, nullptr, 0);
    hwnd = wnd.GetSafeHwnd();
    ownerId = GetCurrentThreadId();
    ready.SetEvent();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  });
  WaitForSingleObject(ready, INFINITE);
  LRESULT sum = 0;
  const auto start = Clock::now();
  for (long i = 0; i < rounds; ++i) sum += ::SendMessageW(hwnd, UWM_TIMING_PING, 1, 0);
  const auto elapsed = Clock::now() - start;
  ::PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
  owner.join();
  if (sum != 2 * rounds) std::fprintf(stderr, "MessagingTiming: a send was not answered\n");
  return elapsed;
}

void Report(const char* figure, Clock::duration measured, long count, Clock::duration bare, long bareCount) {
  const double ns = NanosecondsPer(measured, count);
  const double bareNs = NanosecondsPer(bare, bareCount);
  std::printf("%-10s %10.0f ns   bare event hand-off %8.0f ns   ratio %5.2f\n", figure, ns, bareNs, ns / bareNs);
}

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 20000;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: MessagingTiming [rounds]\n");
    return 2;
  }
  // Warm both paths once, so that thread start-up and first-use costs stay out of the figures.
  BareRoundTrips(rounds / 10 + 1);
  PostRoundTrips(rounds / 10 + 1);
  SendRoundTrips(rounds / 10 + 1);

  const Clock::duration bare = BareRoundTrips(rounds);
  const Clock::duration posts = PostRoundTrips(rounds);
  const Clock::duration sends = SendRoundTrips(rounds);
  // A post round trip is two hops, as is a bare round trip; a send is one round trip.
  Report("post hop", posts, 2 * rounds, bare, 2 * rounds);
  Report("send", sends, rounds, bare, rounds);
  return 0;
}
