#pragma once
// A CString that several threads may assign and read at the same time: every access copies the
// whole text under a lock, so a reader sees either the old or the new text, never a mix.
// Thread-safe; no reference into the text is ever handed out.

#include "FrameworkExport.h"

#include "Platform/String.h"

#include <mutex>

class PLUGINFRAMEWORK_API LockedString {
public:
  LockedString();
  LockedString(const CString& text);
  LockedString(const LockedString&) = delete;
  ~LockedString();

  LockedString& operator=(const CString& text);
  LockedString& operator=(const wchar_t* text);
  LockedString& operator=(const LockedString& other);

  operator CString() const;
  CString Get() const;

private:
  mutable std::mutex mLock;
  CString msText;
};
