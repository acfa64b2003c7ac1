/*
 * Keeps one process-wide list of events behind a single mutex: RecorderAdd appends, and the other
 * functions count, copy out, clear or wait. Each added event wakes the waiting threads, which then
 * count the matching events again. Strings are copied into the list and out into the caller's
 * buffers, so no pointer into it leaves the lock.
 */
#include "Recorder.h"

#include "Platform/Messages.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Event {
  std::string who;
  std::string what;
  long long a;
  long long b;
};

std::mutex gLock;
std::condition_variable gAdded;
std::vector<Event> gEvents;

void Copy(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0)
    return;
  // One byte is kept for the terminator: "start" with size 4 gives n = 3 and the text "sta".
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

void RecorderAdd(const char* who, const char* what, long long a, long long b) {
  std::lock_guard<std::mutex> guard(gLock);
  gEvents.push_back(Event{who, what, a, b});
  gAdded.notify_all();
}

unsigned long RecorderThreadId() { return GetCurrentThreadId(); }

int RecorderCount() {
  std::lock_guard<std::mutex> guard(gLock);
  return static_cast<int>(gEvents.size());
}

int RecorderGet(int index, char* who, int whoSize, char* what, int whatSize, long long* a, long long* b) {
  std::lock_guard<std::mutex> guard(gLock);
  if (index < 0 || index >= static_cast<int>(gEvents.size()))
    return 0;
  const Event& event = gEvents[index];
  Copy(event.who, who, whoSize);
  Copy(event.what, what, whatSize);
  if (a != nullptr) *a = event.a;
  if (b != nullptr) *b = event.b;
  return 1;
}

void RecorderClear() {
  std::lock_guard<std::mutex> guard(gLock);
  gEvents.clear();
}

int RecorderWaitFor(const char* what, int count, int timeoutMs) {
  std::unique_lock<std::mutex> guard(gLock);
  auto enough = [&] {
    int n = 0;
    for (const Event& event : gEvents)
      n += event.what == what;
    return n >= count;
  };
  // The wait gives up the lock while it sleeps, so RecorderAdd can get in. A count of 0 returns 1
  // at once.
  return gAdded.wait_for(guard, std::chrono::milliseconds(timeoutMs), enough) ? 1 : 0;
}
