#pragma once
// Internal: why the calling thread's last call of one of the framework's C interfaces failed (the
// host's, PluginHost.h, and the plug-ins'). The process-wide last error (ErrorState.h) is the most
// recent failure of any thread; a C caller asks instead about its own last call, as it asks the
// system's GetLastError.
//
// Each C function opens a CallReason for its duration. While it is open, every text the framework
// reports on this thread (ReportError) is noted as the call's; the function ends it as a success
// (the default: no reason) or a failure, whose reason is the framework's text noted, or else the
// function's own. When the object goes, the thread's reason is the call's. Calls nest (a plug-in
// calling a C function while a host's call runs on the same thread): each notes only its own
// texts, and the one that ends last sets the thread's reason. Calling thread only.

#include "Platform/String.h"

class CallReason {
public:
  CallReason();
  ~CallReason();
  CallReason(const CallReason&) = delete;
  CallReason& operator=(const CallReason&) = delete;

  // A failure: the framework's text noted during the call, or fallback when it noted none.
  void Fail(const CString& fallback);
  // A failure whose reason is the function's own, whatever the framework noted.
  void FailBecause(const CString& reason);
  // A success after all: no reason.
  void Succeed();
  // The text the framework reported last on this thread while this call was open; empty for none.
  CString Noted() const { return msNoted; }

  // ReportError's note: the innermost open call of this thread takes text.
  static void Note(const CString& text);
  // The reason of this thread's last call that ended; empty when it succeeded or none ended.
  static CString Last();

private:
  CallReason* mpOuter;
  CString msNoted;
  CString msReason;
};
