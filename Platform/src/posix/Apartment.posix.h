#pragma once
// POSIX backend: what the XML document needs to know about the calling thread's apartment.

namespace Platform::Detail {

// True while the calling thread is inside an apartment (of either kind).
bool ComApartmentEntered();

}  // namespace Platform::Detail
