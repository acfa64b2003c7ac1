/*
 * Keeps a COM apartment as a per-thread count that entering raises and leaving lowers;
 * ComApartmentEntered only asks whether it is above zero. The state is thread-local, so no lock is
 * needed and one thread's calls do not affect another's. Each S_OK or S_FALSE from CoInitializeEx
 * needs its own CoUninitialize on the same thread, while a failed call needs none. The error class
 * builds its message text once, in its constructor.
 */
#include "Platform/Com.h"

#include "Apartment.h"

#include <cwchar>

namespace {

// Apartment state of one thread; count 0 means outside any apartment.
struct Apartment {
  unsigned count = 0;
  bool singleThreaded = false;
};

thread_local Apartment t_apartment;

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | 0x4u | 0x8u;  // kind plus two hints

std::wstring MessageFor(HRESULT hr) {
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
  // The longest result takes 25 of the 40 characters: 16 for the prefix, 8 hex digits and the
  // terminator.
  wchar_t text[40];
  std::swprintf(text, sizeof text / sizeof text[0], L"Unknown error 0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit) {
  if (reserved != nullptr || (coinit & ~kKnownFlags) != 0)
    return E_INVALIDARG;
  const bool singleThreaded = (coinit & COINIT_APARTMENTTHREADED) != 0;
  Apartment& apartment = t_apartment;
  if (apartment.count == 0) {
    // Only the outermost entry sets the kind, so a thread that has left completely may come back
    // as the other kind.
    apartment.singleThreaded = singleThreaded;
    apartment.count = 1;
    return S_OK;
  }
  // Tested before the count rises: a refused call leaves the thread as it was.
  if (apartment.singleThreaded != singleThreaded)
    return RPC_E_CHANGED_MODE;
  ++apartment.count;
  return S_FALSE;
}

void CoUninitialize() {
  Apartment& apartment = t_apartment;
  // An unmatched call is ignored; an unsigned count below 0 would wrap and read as entered.
  if (apartment.count > 0)
    --apartment.count;
}

_com_error::_com_error(HRESULT hr) : m_hr(hr), m_message(MessageFor(hr)) {}

namespace Platform {

bool ComApartmentEntered() { return t_apartment.count > 0; }

}  // namespace Platform
