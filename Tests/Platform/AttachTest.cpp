// CWnd::Attach and Detach: an object that stands for a window another maker created and serves.

#include "Platform/Error.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Checks that a CWnd can stand for a window it did not create, without taking over that window's
// messages or lifetime. CHostWindow plays the maker and has two forms with the same members the
// tests call: a plain Win32 window with its own procedure, or a CWnd with its own handlers. The
// tests attach a wrapper to its handle, act through the wrapper, then compare the maker's counts
// with the wrapper's to see whose handler ran. The remaining checks cover refused attachments,
// lookup through FromHandle, and what is left after either side goes first.
const UINT UWM_TEST_PING = RegisterWindowMessageW(L"PlatformTest.Attach.Ping");

// 200 wide and 100 high; the first test reads these same four edges back through the wrapper.
const RECT kRect{10, 20, 210, 120};

// What the maker's procedure saw.
struct HostCounts {
  int pings = 0;
  int destroys = 0;
};

#ifdef _WIN32
// The host's window: a real window of the test's own class, served by its own procedure, as an
// application that was not written with this library makes it.
LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the pointer given to CreateWindowExW. Messages that arrive before it find
  // no counts yet, hence the null checks below.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* counts = reinterpret_cast<HostCounts*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (counts != nullptr && message == UWM_TEST_PING) {
    ++counts->pings;
    // The doubled value shows who answered: 21 gives 42 here, while CWrapperWnd would give -1.
    return static_cast<LRESULT>(wParam * 2);
  }
  if (counts != nullptr && message == WM_DESTROY) ++counts->destroys;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CHostWindow {
public:
  CHostWindow() {
    // Registered once for the process, because a second registration under the same name would
    // fail and the tests make several hosts.
    static const ATOM windowClass = [] {
      WNDCLASSW host{};
      host.lpfnWndProc = &HostProcedure;
      host.hInstance = GetModuleHandleW(nullptr);
      host.lpszClassName = L"PlatformTestHostWindow";
      return RegisterClassW(&host);
    }();
    EXPECT_NE(0, windowClass);
    // CreateWindowExW takes a width and a height, so the edges are subtracted. The window keeps
    // the address of mCounts, so this object must stay in place while the window exists.
    mhWnd = CreateWindowExW(0, L"PlatformTestHostWindow", L"host", WS_OVERLAPPEDWINDOW, kRect.left, kRect.top,
                            kRect.right - kRect.left, kRect.bottom - kRect.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), &mCounts);
  }
  ~CHostWindow() {
    // A test may have destroyed the window already, through Destroy() or through an attached
    // object.
    if (IsWindow(mhWnd)) DestroyWindow(mhWnd);
  }
  HWND Handle() const { return mhWnd; }
  const HostCounts& Counts() const { return mCounts; }
  void Destroy() { EXPECT_TRUE(DestroyWindow(mhWnd)); }

private:
  HostCounts mCounts;
  HWND mhWnd = nullptr;
};
#else
// Every window here is made by a CWnd: the maker is one of the test's own, with its own handlers.
class CHostWnd : public CWnd {
public:
  HostCounts mCounts;

protected:
  LRESULT OnPing(WPARAM wParam, LPARAM) {
    ++mCounts.pings;
    return static_cast<LRESULT>(wParam * 2);
  }
  void OnDestroy() override { ++mCounts.destroys; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHostWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_TEST_PING, OnPing)
END_MESSAGE_MAP()

class CHostWindow {
public:
  CHostWindow() {
    EXPECT_TRUE(mWnd.Create(nullptr, L"host", WS_OVERLAPPEDWINDOW, kRect, nullptr, 0));
    // Kept separately so that Handle() still gives the old value after Destroy(), when tests
    // compare it with what Detach() returns.
    mhWnd = mWnd.GetSafeHwnd();
  }
  HWND Handle() const { return mhWnd; }
  const HostCounts& Counts() const { return mWnd.mCounts; }
  void Destroy() { EXPECT_TRUE(mWnd.DestroyWindow()); }

private:
  CHostWnd mWnd;
  HWND mhWnd = nullptr;
};
#endif

// An object with handlers of its own, which an attached window must never reach.
class CWrapperWnd : public CWnd {
public:
  int mnPings = 0;
  int mnDestroys = 0;

protected:
  LRESULT OnPing(WPARAM, LPARAM) {
    ++mnPings;
    return -1;
  }
  void OnDestroy() override { ++mnDestroys; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CWrapperWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_TEST_PING, OnPing)
END_MESSAGE_MAP()

TEST(Attach, WrapsTheWindowAndLeavesItsMessagesToItsMaker) {
  CHostWindow host;
  const HWND hwnd = host.Handle();
  ASSERT_TRUE(IsWindow(hwnd));
  // Declared after the host, so it goes first when the test ends, while the maker's window still
  // exists.
  CWrapperWnd wrapper;
  ASSERT_TRUE(wrapper.Attach(hwnd));
  EXPECT_EQ(hwnd, wrapper.m_hWnd);
  EXPECT_EQ(hwnd, wrapper.GetSafeHwnd());
  EXPECT_EQ(&wrapper, CWnd::FromHandle(hwnd));
  CWnd* seenElsewhere = nullptr;
  // The lookup must find the same object from another thread; join() makes the result ready to
  // read.
  std::thread([&] { seenElsewhere = CWnd::FromHandle(hwnd); }).join();
  EXPECT_EQ(&wrapper, seenElsewhere);

  EXPECT_EQ(42, wrapper.SendMessage(UWM_TEST_PING, 21));
  EXPECT_EQ(1, host.Counts().pings);
  EXPECT_EQ(0, wrapper.mnPings);

  // The members work on the window itself.
  wrapper.SetWindowText(L"caption");
  CString text;
  wrapper.GetWindowText(text);
  EXPECT_STREQ(L"caption", text.GetString());
  EXPECT_EQ(7, wrapper.GetWindowTextLength());
  // A number in place of a loaded icon: the test only compares the handle that comes back.
  const HICON icon = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(0x1230));
  wrapper.SetIcon(icon, TRUE);
  EXPECT_EQ(icon, wrapper.GetIcon(TRUE));
  // WS_CAPTION is made of two style bits, so the masked value is compared with the whole of it,
  // not just with zero.
  EXPECT_EQ(static_cast<DWORD>(WS_CAPTION), wrapper.GetStyle() & WS_CAPTION);
  RECT rect{};
  wrapper.GetWindowRect(&rect);
  EXPECT_EQ(kRect.left, rect.left);
  EXPECT_EQ(kRect.top, rect.top);
  EXPECT_EQ(kRect.right, rect.right);
  EXPECT_EQ(kRect.bottom, rect.bottom);

  EXPECT_EQ(hwnd, wrapper.Detach());
  EXPECT_EQ(nullptr, wrapper.m_hWnd);
  // Requires only that the wrapper is no longer found, not that the lookup gives null.
  EXPECT_NE(&wrapper, CWnd::FromHandle(hwnd));
  EXPECT_EQ(nullptr, wrapper.Detach());
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(0, host.Counts().destroys);
}

TEST(Attach, RefusesWhatCannotBeWrapped) {
  CHostWindow host;
  CHostWindow other;
  HWND gone = nullptr;
  {
    // Leaving the block destroys this object and its window, so gone holds the handle of a window
    // that no longer exists.
    CWnd made;
    ASSERT_TRUE(made.Create(nullptr, L"gone", WS_CHILD, kRect, nullptr, 0));
    gone = made.GetSafeHwnd();
  }
  CWnd owning;
  ASSERT_TRUE(owning.Create(nullptr, L"own", WS_CHILD, kRect, nullptr, 0));
  CWnd first;
  ASSERT_TRUE(first.Attach(host.Handle()));

  struct Case {
    const char* what;
    CWnd* wnd;
    HWND target;
    DWORD error;
  };
  CWnd fresh;
  // Each case must be refused, so fresh is still unattached whenever it is used again.
  const Case cases[] = {
      {"a null handle", &fresh, nullptr, ERROR_INVALID_WINDOW_HANDLE},
      {"a destroyed window", &fresh, gone, ERROR_INVALID_WINDOW_HANDLE},
      {"an object with a window of its own", &owning, other.Handle(), ERROR_INVALID_PARAMETER},
      {"an object attached already", &first, other.Handle(), ERROR_INVALID_PARAMETER},
      {"a window with an attached object", &fresh, host.Handle(), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    const HWND before = c.wnd->m_hWnd;
    // Reset so that an error left by the previous case cannot pass for this one; neighbouring
    // cases expect the same code.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(c.wnd->Attach(c.target)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
    EXPECT_EQ(before, c.wnd->m_hWnd) << c.what;
  }
  EXPECT_EQ(&first, CWnd::FromHandle(host.Handle()));
  EXPECT_EQ(&owning, CWnd::FromHandle(owning.GetSafeHwnd()));
  EXPECT_NE(&fresh, CWnd::FromHandle(other.Handle()));
  EXPECT_NE(&first, CWnd::FromHandle(other.Handle()));

  // A window the object made stays with it.
  EXPECT_EQ(nullptr, owning.Detach());
  EXPECT_EQ(&owning, CWnd::FromHandle(owning.GetSafeHwnd()));
}

TEST(Attach, TheObjectGoesAndTheWindowStays) {
  CHostWindow host;
  auto wrapper = std::make_unique<CWrapperWnd>();
  ASSERT_TRUE(wrapper->Attach(host.Handle()));
  wrapper.reset();
  EXPECT_TRUE(IsWindow(host.Handle()));
  EXPECT_EQ(0, host.Counts().destroys);
  // Sent without any wrapper: the maker still answers, 4 giving 8.
  EXPECT_EQ(8, SendMessageW(host.Handle(), UWM_TEST_PING, 4, 0));
  // The deleted wrapper must have given up its claim, or this would be refused as a window with an
  // attached object.
  CWnd again;
  EXPECT_TRUE(again.Attach(host.Handle()));
  EXPECT_EQ(&again, CWnd::FromHandle(host.Handle()));
}

TEST(Attach, AnAttachedWindowIsTheParentOfWindowsMadeInIt) {
  CHostWindow host;
  CView view;
  ASSERT_TRUE(view.Attach(host.Handle()));
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, L"child", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 40}, &view, 5));
  EXPECT_EQ(host.Handle(), GetParent(child.GetSafeHwnd()));
  EXPECT_EQ(&view, child.GetParent());
  EXPECT_EQ(5u, child.GetDlgCtrlID());
  // The maker's destruction of its window takes the child with it.
  host.Destroy();
  // The child made its own window, so its handle is cleared, while the attached view keeps the old
  // handle until Detach.
  EXPECT_EQ(nullptr, child.GetSafeHwnd());
  EXPECT_EQ(host.Handle(), view.Detach());
}

TEST(Attach, AWindowItsMakerDestroyedLeavesTheObjectSafe) {
  CHostWindow host;
  CWrapperWnd wrapper;
  ASSERT_TRUE(wrapper.Attach(host.Handle()));
  const HWND hwnd = host.Handle();
  host.Destroy();
  EXPECT_EQ(1, host.Counts().destroys);
  EXPECT_EQ(0, wrapper.mnDestroys);
  // The wrapper still holds the dead handle here; the calls below must fail or return zero or
  // null, and Detach finally clears it.
  EXPECT_FALSE(IsWindow(wrapper.m_hWnd));
  EXPECT_EQ(nullptr, CWnd::FromHandle(hwnd));
  EXPECT_FALSE(wrapper.PostMessage(UWM_TEST_PING, 1));
  EXPECT_EQ(0, wrapper.SendMessage(UWM_TEST_PING, 1));
  EXPECT_EQ(0, wrapper.GetWindowTextLength());
  EXPECT_EQ(0u, wrapper.GetStyle());
  EXPECT_EQ(nullptr, wrapper.GetIcon(TRUE));
  EXPECT_FALSE(wrapper.DestroyWindow());
  EXPECT_EQ(0, wrapper.mnPings);
  EXPECT_EQ(hwnd, wrapper.Detach());
  EXPECT_EQ(nullptr, wrapper.m_hWnd);
}

TEST(Attach, DestroyWindowAsksTheWindowsOwnProcedure) {
  CHostWindow host;
  CWrapperWnd wrapper;
  ASSERT_TRUE(wrapper.Attach(host.Handle()));
  // Unlike Detach or deleting the wrapper, this does end the window; the maker counts the
  // destruction and the wrapper's OnDestroy is not called.
  EXPECT_TRUE(wrapper.DestroyWindow());
  EXPECT_FALSE(IsWindow(host.Handle()));
  EXPECT_EQ(1, host.Counts().destroys);
  EXPECT_EQ(0, wrapper.mnDestroys);
  EXPECT_EQ(host.Handle(), wrapper.m_hWnd);
}

}  // namespace
