#pragma once
// COM apartments and result codes: the part of COM that the framework relies on. A thread enters
// an apartment with CoInitializeEx and leaves it with a matching CoUninitialize; objects that need
// COM (the XML document, Xml.h) can only be created on a thread that is inside one.

#include "Platform/Export.h"
#include "Platform/Types.h"

#include <string>

#ifdef _WIN32
#include <comdef.h>
#include <objbase.h>
#endif

// On Windows the result codes and the apartment calls are the system's own (<objbase.h>).
#ifndef _WIN32
#define S_OK (static_cast<HRESULT>(0x00000000))
#define S_FALSE (static_cast<HRESULT>(0x00000001))
#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
#define CO_E_NOTINITIALIZED (static_cast<HRESULT>(0x800401F0u))
#define RPC_E_CHANGED_MODE (static_cast<HRESULT>(0x80010106u))

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

// Enters the calling thread into the multithreaded or a single-threaded apartment, or counts one
// more entry into the apartment it is already in. Results: S_OK for the first entry, S_FALSE for a
// further entry of the same kind, RPC_E_CHANGED_MODE (nothing counted) when the thread is in the
// other kind, E_INVALIDARG for a reserved pointer or unknown flags. Every successful call (S_OK or
// S_FALSE) is matched by one CoUninitialize.
// Any thread; it affects the calling thread only.
PLATFORM_API HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);

// Takes back one entry; the thread leaves its apartment when the last one is taken back. A call
// on a thread outside any apartment does nothing.
// Any thread; it affects the calling thread only.
PLATFORM_API void CoUninitialize();
#endif  // _WIN32

namespace Platform {

// The exception by which COM wrappers report a failed call (or a call through a null pointer).
// Code that catches _com_error catches it: on Windows it derives from the system's _com_error
// (<comdef.h>), so that one type serves a program's own COM code and ours; elsewhere _com_error
// is this class. Its ErrorMessage is the platform's text on every system (the system's class
// asks FormatMessage, which knows few COM codes).
#ifdef _WIN32
class PLATFORM_API ComError : public ::_com_error {
#else
class PLATFORM_API ComError {
#endif
public:
  explicit ComError(HRESULT hr);

  HRESULT Error() const { return m_hr; }
  // A short English text for the code, "Unknown error 0x8XXXXXXX" for codes without one.
  const wchar_t* ErrorMessage() const { return m_message.c_str(); }

private:
  HRESULT m_hr;
  std::wstring m_message;
};

}  // namespace Platform

#ifndef _WIN32
typedef Platform::ComError _com_error;
#endif
