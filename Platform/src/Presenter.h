#pragma once
// Shows a message box through the presenter the host installed (Dialog.h), for the backend's
// MessageBoxW.

#include "Platform/Types.h"

namespace Platform::Detail {

int PresentMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

}  // namespace Platform::Detail
