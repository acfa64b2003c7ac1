// The global names that the headers of an application built on a C++ framework with these class
// names declare, all before the framework's C host header: it must declare none of them, so both
// live in one translation unit, and the program links with the framework library.

#ifdef _WIN32
#include <windows.h>
typedef HWND AppWindowHandle;
#else
typedef struct AppWindow* AppWindowHandle;
#endif

class CObject {
public:
  virtual ~CObject() = default;
};
class CCmdTarget : public CObject {};
class CString {
public:
  CString() = default;
  const wchar_t* GetString() const { return L""; }
};
class CWnd : public CCmdTarget {
public:
  AppWindowHandle m_hWnd = nullptr;
  static CWnd* FromHandle(AppWindowHandle) { return nullptr; }
};
class CView : public CWnd {};
class CWinThread : public CCmdTarget {
public:
  CWnd* m_pMainWnd = nullptr;
};
class CWinApp : public CWinThread {};
class CDocument : public CCmdTarget {};
class CFile : public CObject {};
class CEvent : public CObject {};
class CMutex : public CObject {};
class CCriticalSection : public CObject {};

typedef unsigned int (*AFX_THREADPROC)(void*);
CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = 0, unsigned stackSize = 0,
                           unsigned long flags = 0, void* security = nullptr);
int AfxMessageBox(const wchar_t* text, unsigned type = 0, unsigned helpId = 0);
void AfxEndThread(unsigned exitCode, bool deleteThread = true);

struct AFX_MSGMAP_ENTRY {
  unsigned message;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* baseMap;
  const AFX_MSGMAP_ENTRY* entries;
};
#define DECLARE_MESSAGE_MAP() \
 protected:                   \
  static const AFX_MSGMAP* GetThisMessageMap();
#define BEGIN_MESSAGE_MAP(theClass, baseClass)
#define END_MESSAGE_MAP()
#define DECLARE_DYNAMIC(theClass)
#define IMPLEMENT_DYNAMIC(theClass, baseClass)
#define DECLARE_DYNCREATE(theClass)
#define ON_MESSAGE(message, memberFn)
#define ON_REGISTERED_MESSAGE(message, memberFn)
#define afx_msg
#define TRACE(...)
#define ASSERT(f)
#define VERIFY(f) (f)

// The framework's C host header.
#include "PluginHost.h"

class CHostView : public CView {
  DECLARE_MESSAGE_MAP()
};

int main() {
  CHostView view;
  // Before a start-up the interface answers without a framework: nothing registered, nothing
  // loaded.
  return PluginFrameworkVersion() != nullptr && PluginHost_GetPluginCount() == 0 && PluginHost_IsPluginLoaded() == 0 &&
                 view.m_hWnd == nullptr
             ? 0
             : 1;
}
