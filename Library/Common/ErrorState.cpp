#include "ErrorState.h"

#include "CallReason.h"

HINSTANCE ErrorState::mhSatResHandle = nullptr;
LockedString ErrorState::msLastError{CString()};

void ErrorState::Report(const CString& text) {
  msLastError = text;
  CallReason::Note(text);
}
