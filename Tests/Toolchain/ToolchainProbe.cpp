/*
 * Builds a constant table of lambdas without captures and exports one function that returns its
 * address, so a loader looks up a single name and calls the rest through pointers. The table lives
 * in this module's data, and its pointers hold only while the module stays loaded.
 */
#include "ToolchainProbe.h"

#include <vector>

namespace {

thread_local int tCounter = 0;

// The initialisers match ProbeApi's fields by position, so both must change together.
const ProbeApi kApi = {
  [](int code) { throw ProbeError("thrown in the probe library", code); },
  [] { std::vector<int>().at(1); },
  [] {
    try {
      throw ProbeError("captured in the probe library", 7);
    } catch (...) {
      return std::current_exception();
    }
  },
  [](std::mutex& mutex) {
    bool locked = false;
    // A second thread is needed because try_lock by the mutex's own holder is undefined; the join
    // makes locked readable.
    std::thread([&] {
      if (mutex.try_lock()) {
        locked = true;
        mutex.unlock();
      }
    }).join();
    return locked;
  },
  [](std::mutex& mutex, std::condition_variable& changed, const bool& flag) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return flag; });
  },
  []() -> int& { return tCounter; },
  [] { return std::this_thread::get_id(); },
  [](void (*task)(void*), void* context) {
    std::thread thread(task, context);
    const std::thread::id id = thread.get_id();
    thread.join();
    return id;
  },
  [] {
    // Longer than the small-string buffer, so the text is on the heap.
    return new std::set<std::wstring>{L"made by the probe library, long enough for the heap", L"b"};
  },
  [](std::list<std::wstring>* list, std::wstring* out) {
    list->push_back(L"appended by the probe library");
    for (const std::wstring& item : *list) *out += item + L";";
    delete list;
  },
  [](const wchar_t* name) { return RegisterWindowMessageW(name); },
};

}  // namespace

extern "C" __declspec(dllexport) const ProbeApi* GetProbeApi() {
  return &kApi;
}
