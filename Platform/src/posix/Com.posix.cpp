// POSIX backend: the per-thread COM apartment, which the system keeps natively elsewhere, and
// the COM error. May contain: CoInitializeEx, CoUninitialize, ComApartmentEntered (Apartment.posix.h),
// ComError's constructor.

#include "Platform/Com.h"

#include "Apartment.posix.h"
#include "ComErrorText.h"

namespace {

// Apartment state of one thread; count 0 means outside any apartment.
struct Apartment {
  unsigned count = 0;
  bool singleThreaded = false;
};

thread_local Apartment t_apartment;

constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | 0x4u | 0x8u;  // kind plus two hints

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit) {
  if (reserved != nullptr || (coinit & ~kKnownFlags) != 0)
    return E_INVALIDARG;
  const bool singleThreaded = (coinit & COINIT_APARTMENTTHREADED) != 0;
  Apartment& apartment = t_apartment;
  if (apartment.count == 0) {
    apartment.singleThreaded = singleThreaded;
    apartment.count = 1;
    return S_OK;
  }
  if (apartment.singleThreaded != singleThreaded)
    return RPC_E_CHANGED_MODE;
  ++apartment.count;
  return S_FALSE;
}

void CoUninitialize() {
  Apartment& apartment = t_apartment;
  if (apartment.count > 0)
    --apartment.count;
}

namespace Platform::Detail {

bool ComApartmentEntered() { return t_apartment.count > 0; }

}  // namespace Platform::Detail

Platform::ComError::ComError(HRESULT hr) : m_hr(hr), m_message(Platform::Detail::ComErrorText(hr)) {}
