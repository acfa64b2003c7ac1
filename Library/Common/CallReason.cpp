#include "CallReason.h"

namespace {

thread_local CallReason* tInnermost = nullptr;

// The thread's last reason, made on first use so that a thread that never calls owns no string.
CString& LastReason() {
  thread_local CString last;
  return last;
}

}  // namespace

CallReason::CallReason() : mpOuter(tInnermost) { tInnermost = this; }

CallReason::~CallReason() {
  tInnermost = mpOuter;
  LastReason() = msReason;
}

void CallReason::Fail(const CString& fallback) { msReason = msNoted.IsEmpty() ? fallback : msNoted; }

void CallReason::FailBecause(const CString& reason) { msReason = reason; }

void CallReason::Succeed() { msReason.Empty(); }

void CallReason::Note(const CString& text) {
  if (tInnermost != nullptr)
    tInnermost->msNoted = text;
}

CString CallReason::Last() { return LastReason(); }
