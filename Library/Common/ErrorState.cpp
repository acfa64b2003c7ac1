#include "ErrorState.h"

HINSTANCE ErrorState::mhSatResHandle = nullptr;
LockedString ErrorState::msLastError{CString()};
