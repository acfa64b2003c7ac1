#pragma once
// Message maps: static tables that route a message id to a member function. A map belongs to
// its class's module (no process-wide registration), so a class in a plug-in library that is
// unloaded later leaves nothing behind. Each map chains to its base class's map; a handler that
// is a virtual function is called virtually, so an override in a derived class runs.
//
// Usage (header, then source):
//
//   class CWorker : public CWinThread {
//   protected:
//     virtual void OnJob(WPARAM wParam, LPARAM lParam);   // thread message: void (WPARAM, LPARAM)
//     DECLARE_MESSAGE_MAP()
//   };
//   class CPanel : public CWnd {
//     LRESULT OnPing(WPARAM wParam, LPARAM lParam);       // window message: LRESULT (WPARAM, LPARAM)
//     DECLARE_MESSAGE_MAP()
//   };
//
//   extern const UINT UWM_JOB;            // filled by RegisterWindowMessageW at load time
//   BEGIN_MESSAGE_MAP(CWorker, CWinThread)
//     ON_REGISTERED_THREAD_MESSAGE(UWM_JOB, OnJob)      // compares the variable's value on arrival
//     ON_THREAD_MESSAGE(WM_APP + 1, OnJob)
//   END_MESSAGE_MAP()
//   BEGIN_MESSAGE_MAP(CPanel, CWnd)
//     ON_REGISTERED_MESSAGE(UWM_PING, OnPing)
//     ON_MESSAGE(WM_USER + 5, OnPing)
//   END_MESSAGE_MAP()
//
// Every entry goes through one typed cast: a handler with the wrong signature, or a thread entry
// in a class that is not a CWinThread (a window entry in one that is not a CWnd), does not compile.
// The first matching entry wins, searching the class's own map before its base's.

#include "Platform/Export.h"
#include "Platform/Object.h"

#include <type_traits>

class CCmdTarget;
class CWinThread;
class CWnd;

typedef void (CCmdTarget::*AFX_PMSG_VWL)(WPARAM, LPARAM);
typedef LRESULT (CCmdTarget::*AFX_PMSG_LWL)(WPARAM, LPARAM);

enum AfxSig : UINT {
  AfxSig_end = 0,  // end of a table
  AfxSig_vwl = 1,  // thread message: void (WPARAM, LPARAM)
  AfxSig_lwl = 2,  // window message: LRESULT (WPARAM, LPARAM)
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;         // constant id, used when pnID is null
  const UINT* pnID;      // registered message: the id variable, read when a message arrives
  UINT nSig;             // AfxSig
  AFX_PMSG_VWL pfnVwl;   // set for AfxSig_vwl
  AFX_PMSG_LWL pfnLwl;   // set for AfxSig_lwl
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root map
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// The first entry of the chain starting at map that has signature nSig and matches message
// (message 0 never matches). Thread-safe.
PLATFORM_API const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT nSig);

// Root of every class with a message map.
class PLATFORM_API CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
public:
  CCmdTarget() = default;
  virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
  static const AFX_MSGMAP* GetThisMessageMap();
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
  static const AFX_MSGMAP* GetThisMessageMap();   \
public:                                           \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                               \
  {0, nullptr, AfxSig_end, nullptr, nullptr}                                            \
  };                                                                                    \
  static_assert(std::is_base_of<TheBaseClass, ThisClass>::value,                        \
                "BEGIN_MESSAGE_MAP: the base class must be a base of the class");       \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                   \
  }

// The one typed cast of each entry kind.
#define AFX_THREAD_HANDLER(memberFxn)                                      \
  static_cast<AFX_PMSG_VWL>(static_cast<void (CWinThread::*)(WPARAM, LPARAM)>( \
      static_cast<void (ThisClass::*)(WPARAM, LPARAM)>(&ThisClass::memberFxn)))
#define AFX_WINDOW_HANDLER(memberFxn)                                         \
  static_cast<AFX_PMSG_LWL>(static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(   \
      static_cast<LRESULT (ThisClass::*)(WPARAM, LPARAM)>(&ThisClass::memberFxn)))

#define ON_THREAD_MESSAGE(message, memberFxn) \
  {static_cast<UINT>(message), nullptr, AfxSig_vwl, AFX_THREAD_HANDLER(memberFxn), nullptr},
#define ON_REGISTERED_THREAD_MESSAGE(nMessageVariable, memberFxn) \
  {0, &(nMessageVariable), AfxSig_vwl, AFX_THREAD_HANDLER(memberFxn), nullptr},
#define ON_MESSAGE(message, memberFxn) \
  {static_cast<UINT>(message), nullptr, AfxSig_lwl, nullptr, AFX_WINDOW_HANDLER(memberFxn)},
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
  {0, &(nMessageVariable), AfxSig_lwl, nullptr, AFX_WINDOW_HANDLER(memberFxn)},
