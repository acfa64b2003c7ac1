#pragma once
// The data structures of a thread's posted messages, free of any system call: the lock-free stack
// that posters push to and the ring that the owner thread takes messages from in order.

#include "Platform/Messages.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace Platform::Detail {

// Posted messages in order, in a ring that only grows, so a post allocates nothing once warm.
// Its capacity is a power of two, so positions wrap with a mask.
class MessageRing {
public:
  bool Empty() const { return mCount == 0; }
  void Push(const MSG& msg);
  // Finds the first message that fits the filter (WM_QUIT always fits); removes it if asked.
  bool Take(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove);
  void Clear() { mHead = mCount = 0; }

private:
  std::vector<MSG> mItems;
  std::size_t mHead = 0;
  std::size_t mCount = 0;
};

// Messages posted by any thread: a lock-free stack, newest first, that the owner empties in one
// exchange. Posters never wait for each other or for the owner.
class PostStack {
public:
  struct Node {
    MSG msg;
    Node* next;
  };
  PostStack() = default;
  PostStack(const PostStack&) = delete;
  PostStack& operator=(const PostStack&) = delete;
  ~PostStack() { Free(TakeAll()); }

  void Push(const MSG& msg) {
    Node* node = new Node{msg, mHead.load(std::memory_order_relaxed)};
    while (!mHead.compare_exchange_weak(node->next, node, std::memory_order_seq_cst, std::memory_order_relaxed)) {
    }
  }
  Node* TakeAll() { return mHead.exchange(nullptr, std::memory_order_acquire); }
  bool Empty() const { return mHead.load(std::memory_order_seq_cst) == nullptr; }
  static void Free(Node* node) {
    while (node != nullptr) {
      Node* next = node->next;
      delete node;
      node = next;
    }
  }

private:
  std::atomic<Node*> mHead{nullptr};
};

}  // namespace Platform::Detail
