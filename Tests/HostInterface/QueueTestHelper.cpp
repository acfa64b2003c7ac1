// The C++ side of NotesAndQueueTest (QueueTestHelper.h).

#include "QueueTestHelper.h"

#include "ErrorTexts.h"

#include "Platform/String.h"

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <system_error>
#include <thread>

struct TestHostThread {
  std::thread thread;
};

TestHostThread* TestHost_StartThread(void (*run)(void* context), void* context) {
  auto* started = new (std::nothrow) TestHostThread;
  if (started == nullptr)
    return nullptr;
  try {
    started->thread = std::thread(run, context);
  } catch (const std::system_error&) {
    delete started;
    return nullptr;
  }
  return started;
}

void TestHost_JoinThread(TestHostThread* thread) {
  if (thread == nullptr)
    return;
  thread->thread.join();
  delete thread;
}

struct TestHostFlag {
  std::atomic<int> value{0};
};

TestHostFlag* TestHost_NewFlag(void) { return new (std::nothrow) TestHostFlag; }
void TestHost_SetFlag(TestHostFlag* flag, int value) { flag->value.store(value); }
int TestHost_GetFlag(TestHostFlag* flag) { return flag->value.load(); }
void TestHost_FreeFlag(TestHostFlag* flag) { delete flag; }

double TestHost_NowMs(void) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

CString FromHost(const PluginHostChar* text) {
  std::u16string units;
  for (; *text != 0; ++text)
    units.push_back(static_cast<char16_t>(*text));
  return CString::FromUtf16(units);
}

}  // namespace

int TestHost_IsQueueFullText(const PluginHostChar* text, const PluginHostChar* name) {
  return FromHost(text) == LoadErrorText(TEXT_COMMANDQUEUEFULL, FromHost(name), 16) ? 1 : 0;
}
