// Windows backend: the COM error, whose base is the system's _com_error (the apartment calls are
// the system's own). May contain: ComError's constructor.

#include "Platform/Com.h"

#include "ComErrorText.h"

Platform::ComError::ComError(HRESULT hr)
    : ::_com_error(hr), m_hr(hr), m_message(Platform::Detail::ComErrorText(hr)) {}
