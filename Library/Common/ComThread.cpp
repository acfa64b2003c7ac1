#include "ComThread.h"

#include <system_error>

namespace {

thread_local ComThread* tComThread = nullptr;

}  // namespace

ComThread::ComThread() {
  std::unique_lock<std::mutex> lock(mLock);
  try {
    mThread = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    return;
  }
  mChanged.wait(lock, [this] { return mbEntered; });
}

ComThread::~ComThread() {
  if (!mThread.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mbEnd = true;
  }
  mChanged.notify_all();
  mThread.join();
}

void ComThread::Serve() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::unique_lock<std::mutex> lock(mLock);
  mResult = result;
  mbEntered = true;
  mChanged.notify_all();
  for (;;) {
    mChanged.wait(lock, [this] { return mbEnd || mpWork != nullptr; });
    if (mpWork == nullptr)
      break;
    const std::function<void()>* work = mpWork;
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*work)();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    mFailure = failure;
    mpWork = nullptr;
    mbDone = true;
    mChanged.notify_all();
  }
  lock.unlock();
  if (SUCCEEDED(result))
    CoUninitialize();
}

void ComThread::Run(const std::function<void()>& work) {
  // No thread would ever take the work.
  if (!mThread.joinable())
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  std::unique_lock<std::mutex> lock(mLock);
  mpWork = &work;
  mbDone = false;
  mChanged.notify_all();
  mChanged.wait(lock, [this] { return mbDone; });
  std::exception_ptr failure = mFailure;
  mFailure = nullptr;
  lock.unlock();
  if (failure)
    std::rethrow_exception(failure);
}

ComThread::Scope::Scope(ComThread& thread) : mpOuter(tComThread) { tComThread = &thread; }

ComThread::Scope::~Scope() { tComThread = mpOuter; }

void RunComWork(const std::function<void()>& work) {
  if (tComThread != nullptr)
    tComThread->Run(work);
  else
    work();
}
