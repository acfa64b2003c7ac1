#include "LockedString.h"

#include <utility>

LockedString::LockedString() = default;

LockedString::LockedString(const CString& text) : msText(text) {}

LockedString::~LockedString() = default;

LockedString& LockedString::operator=(const CString& text) {
  // Copy outside the lock so that the lock is held only for the swap.
  CString copy(text);
  std::lock_guard<std::mutex> guard(mLock);
  std::swap(msText, copy);
  return *this;
}

LockedString& LockedString::operator=(const wchar_t* text) { return *this = CString(text); }

LockedString& LockedString::operator=(const LockedString& other) {
  if (this != &other)
    *this = other.Get();
  return *this;
}

LockedString::operator CString() const { return Get(); }

CString LockedString::Get() const {
  std::lock_guard<std::mutex> guard(mLock);
  return msText;
}
