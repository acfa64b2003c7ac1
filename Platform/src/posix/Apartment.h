#pragma once
// What other platform services need to know about the calling thread's apartment.

namespace Platform {

// True while the calling thread is inside an apartment (of either kind).
bool ComApartmentEntered();

}  // namespace Platform
