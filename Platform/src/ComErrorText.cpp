// The texts of the result codes the platform gives (ComErrorText.h).

#include "ComErrorText.h"

#include <cwchar>

namespace Platform::Detail {

// Looks the code up among fixed English texts and, for one without a case, builds a text from its
// number, so the result is never empty.
std::wstring ComErrorText(HRESULT hr) {
  switch (hr) {
    case S_OK: return L"The operation completed successfully.";
    case S_FALSE: return L"The operation completed; nothing needed to be done.";
    case E_NOINTERFACE: return L"The object does not support the requested interface.";
    case E_POINTER: return L"A required pointer was null.";
    case E_FAIL: return L"The operation failed.";
    case E_OUTOFMEMORY: return L"Not enough memory to complete the operation.";
    case E_INVALIDARG: return L"One or more arguments are not valid.";
    case CO_E_NOTINITIALIZED: return L"The calling thread has not entered a COM apartment.";
    case RPC_E_CHANGED_MODE: return L"The calling thread is already in an apartment of another kind.";
  }
  wchar_t text[40];
  // The text is 14 characters, "0x" and eight digits, 24 in all, so it fits with its terminator.
  // The cast gives %08X the unsigned value it expects.
  std::swprintf(text, sizeof text / sizeof text[0], L"Unknown error 0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace Platform::Detail
