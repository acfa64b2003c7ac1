// Message maps (chaining, virtual handlers, registered entries) and run-time class information.

#include "Platform/App.h"
#include "Platform/Thread.h"
#include "Platform/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

UINT gLateId = 0;  // a registered id that is only filled in after the map exists

// Handlers append to mLog, so a test can see which ones ran and in what order. The tests never
// start the thread: Dispatch hands a message straight to the map and the handler runs on the
// caller's thread.
class CBaseThread : public CWinThread {
  DECLARE_DYNAMIC(CBaseThread)
public:
  std::string mLog;
  // The zeroed MSG has no window, which makes it a thread message. The result tells whether a map
  // entry took it.
  BOOL Dispatch(UINT message, WPARAM w = 0, LPARAM l = 0) {
    MSG msg{};
    msg.message = message;
    msg.wParam = w;
    msg.lParam = l;
    return DispatchThreadMessage(&msg);
  }

protected:
  // The map holds a pointer to this member, and a call through such a pointer is virtual. The base
  // map's entry therefore runs an override without the derived class listing the message again.
  virtual void OnVirtual(WPARAM, LPARAM) { mLog += "base-virtual "; }
  void OnBaseOnly(WPARAM w, LPARAM) { mLog += "base-only:" + std::to_string(w) + " "; }
  // Not virtual: the derived class replaces it by listing the same message with a handler of its
  // own, since its map is searched first.
  void OnShadowed(WPARAM, LPARAM) { mLog += "base-shadowed "; }
  void OnLate(WPARAM, LPARAM) { mLog += "late "; }
  DECLARE_MESSAGE_MAP()
};

// Gives run-time class information without a way to create objects, which RuntimeClasses checks
// through the null creation function.
IMPLEMENT_DYNAMIC(CBaseThread, CWinThread)

BEGIN_MESSAGE_MAP(CBaseThread, CWinThread)
  ON_THREAD_MESSAGE(WM_APP + 1, OnVirtual)
  ON_THREAD_MESSAGE(WM_APP + 2, OnBaseOnly)
  ON_THREAD_MESSAGE(WM_APP + 3, OnShadowed)
  ON_REGISTERED_THREAD_MESSAGE(gLateId, OnLate)
END_MESSAGE_MAP()

class CDerivedThread : public CBaseThread {
  DECLARE_SERIAL(CDerivedThread)
protected:
  void OnVirtual(WPARAM, LPARAM) override { mLog += "derived-virtual "; }
  void OnDerivedShadow(WPARAM, LPARAM) { mLog += "derived-shadowed "; }
  DECLARE_MESSAGE_MAP()
};

// The serial form also lets CreateObject make an instance, so the class needs a default
// constructor. The 3 is the schema number read back below.
IMPLEMENT_SERIAL(CDerivedThread, CBaseThread, 3)

BEGIN_MESSAGE_MAP(CDerivedThread, CBaseThread)
  ON_THREAD_MESSAGE(WM_APP + 3, OnDerivedShadow)
END_MESSAGE_MAP()

}  // namespace

// The first message is found in the base map but runs the override, the second is reached by
// chaining to the base map, and the third stops at the derived map. The fourth has no entry in
// either and returns FALSE.
TEST(MessageMaps, ChainingVirtualDispatchAndShadowing) {
  CDerivedThread derived;
  EXPECT_TRUE(derived.Dispatch(WM_APP + 1));
  EXPECT_TRUE(derived.Dispatch(WM_APP + 2, 9));
  EXPECT_TRUE(derived.Dispatch(WM_APP + 3));
  EXPECT_FALSE(derived.Dispatch(WM_APP + 4));
  EXPECT_EQ(derived.mLog, "derived-virtual base-only:9 derived-shadowed ");

  CBaseThread base;
  base.Dispatch(WM_APP + 1);
  base.Dispatch(WM_APP + 3);
  EXPECT_EQ(base.mLog, "base-virtual base-shadowed ");
}

TEST(MessageMaps, RegisteredEntryReadsTheVariableWhenTheMessageArrives) {
  CDerivedThread thread;
  EXPECT_FALSE(thread.Dispatch(0));  // an unset id (0) never matches
  // The map was built while gLateId was still 0. The match works only because the entry refers to
  // the variable and reads it at dispatch.
  gLateId = RegisterWindowMessageW(L"PlatformTest.MessageMap.Late");
  EXPECT_TRUE(thread.Dispatch(gLateId));
  EXPECT_EQ(thread.mLog, "late ");
  // Back to 0, so that a repeated run in the same process starts with an unset id again.
  gLateId = 0;
}

namespace {

const UINT UWM_TEST_WINDOW = RegisterWindowMessageW(L"PlatformTest.MessageMap.Window");

class CMapWnd : public CWnd {
public:
  // Returns the sum, and the child its negative, so the result of a send shows which version ran:
  // 2 and 3 give 5 here and -5 in the child.
  virtual LRESULT OnAny(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + l; }
  LRESULT OnDestroyEntry(WPARAM, LPARAM) {
    mbDestroyEntry = true;
    return 0;
  }
  bool mbDestroyEntry = false;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMapWnd, CWnd)
  ON_REGISTERED_MESSAGE(UWM_TEST_WINDOW, OnAny)
  ON_MESSAGE(WM_USER + 1, OnAny)
  ON_MESSAGE(WM_DESTROY, OnDestroyEntry)
END_MESSAGE_MAP()

class CMapWndChild : public CMapWnd {
public:
  LRESULT OnAny(WPARAM w, LPARAM l) override { return -(static_cast<LRESULT>(w) + l); }
};

}  // namespace

TEST(MessageMaps, WindowMapsDispatchVirtuallyAndFallBackToDefaults) {
  CMapWndChild wnd;
  ASSERT_TRUE(wnd.Create(nullptr, L"map", 0, RECT{0, 0, 1, 1}, nullptr, 0));
  EXPECT_EQ(wnd.SendMessage(UWM_TEST_WINDOW, 2, 3), -5);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 1, 1), -2);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 2, 1, 1), 0);  // DefWindowProc
  // A thread entry is not a window entry: the window map ignores it and vice versa.
  MSG msg{};
  // WM_APP + 1 has an entry in the thread maps above but none in this window's map, so the default
  // result 0 is expected.
  msg.hwnd = wnd.GetSafeHwnd();
  msg.message = WM_APP + 1;
  EXPECT_EQ(DispatchMessageW(&msg), 0);
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_TRUE(wnd.mbDestroyEntry);  // a map entry wins over the built-in default
}

TEST(RuntimeClasses, NamesSchemasBasesAndCreation) {
  const CRuntimeClass* derived = RUNTIME_CLASS(CDerivedThread);
  EXPECT_STREQ(derived->m_lpszClassName, "CDerivedThread");
  EXPECT_EQ(derived->m_wSchema, 3u);
  EXPECT_EQ(derived->m_nObjectSize, static_cast<int>(sizeof(CDerivedThread)));
  EXPECT_EQ(derived->m_pBaseClass, RUNTIME_CLASS(CBaseThread));
  // 0xFFFF is the schema of a class that cannot be serialized.
  EXPECT_EQ(RUNTIME_CLASS(CBaseThread)->m_wSchema, 0xFFFFu);
  EXPECT_EQ(RUNTIME_CLASS(CBaseThread)->m_pfnCreateObject, nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CBaseThread)->CreateObject(), nullptr);
  EXPECT_TRUE(derived->IsDerivedFrom(RUNTIME_CLASS(CWinThread)));
  EXPECT_TRUE(derived->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(derived->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
  EXPECT_FALSE(RUNTIME_CLASS(CWinThread)->IsDerivedFrom(derived));

  // The new object belongs to the caller, hence the delete below. Comparing class pointers is
  // enough to identify its type, because each class has one CRuntimeClass object.
  CObject* made = derived->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), derived);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CView)));
  delete made;

  CView view;
  EXPECT_STREQ(view.GetRuntimeClass()->m_lpszClassName, "CView");
  EXPECT_TRUE(view.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_STREQ(RUNTIME_CLASS(CWinApp)->m_pBaseClass->m_lpszClassName, "CWinThread");
}
