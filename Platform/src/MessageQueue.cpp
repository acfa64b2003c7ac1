// The posted-message ring.

#include "MessageQueue.h"

#include <cstdint>

namespace Platform::Detail {
namespace {

// The window value -1 selects messages posted to the thread, those with a null hwnd, while a null
// window accepts messages for every window. A filter of 0 and 0 means no range check.
bool Fits(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
  if (m.message == WM_QUIT) return true;
  if (window == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
    if (m.hwnd != nullptr) return false;
  } else if (window != nullptr && m.hwnd != window) {
    return false;
  }
  if (filterMin == 0 && filterMax == 0) return true;
  return m.message >= filterMin && m.message <= filterMax;
}

}  // namespace

void MessageRing::Push(const MSG& msg) {
  if (mCount == mItems.size()) {
    // Starting at 64 and doubling keeps the capacity a power of two, as the masks require. The
    // copy unrolls the ring so that the oldest message lands at index 0, which is why the head is
    // reset.
    std::vector<MSG> bigger(mItems.empty() ? 64 : mItems.size() * 2);
    for (std::size_t i = 0; i < mCount; ++i) bigger[i] = mItems[(mHead + i) & (mItems.size() - 1)];
    mItems.swap(bigger);
    mHead = 0;
  }
  mItems[(mHead + mCount) & (mItems.size() - 1)] = msg;
  ++mCount;
}

bool MessageRing::Take(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  // For a ring with no storage this wraps to the largest value, but the loop then has no messages
  // to visit.
  const std::size_t mask = mItems.size() - 1;
  for (std::size_t i = 0; i < mCount; ++i) {
    const MSG& m = mItems[(mHead + i) & mask];
    if (!Fits(m, window, filterMin, filterMax)) continue;
    if (out) *out = m;
    if (remove) {
      if (i == 0) {
        mHead = (mHead + 1) & mask;
      } else {
        // Closes the gap by moving each later message one place forward, which keeps the posting
        // order.
        for (std::size_t j = i; j + 1 < mCount; ++j) mItems[(mHead + j) & mask] = mItems[(mHead + j + 1) & mask];
      }
      --mCount;
    }
    return true;
  }
  return false;
}

}  // namespace Platform::Detail
