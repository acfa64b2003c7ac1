#pragma once
// Internal: COM work on a thread of the framework's own, in the multithreaded apartment, for a
// caller in any apartment (an OLE application's thread is in a single-threaded one), whose own COM
// state stays as it is. Start-up keeps one while it reads XML, when the host asked for it
// (PluginManager::SetOwnComThread); the XML reader does its COM work through RunComWork.

#include "FrameworkExport.h"

#include "Platform/Com.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class ComThread {
public:
  // Starts the thread, which enters the multithreaded apartment; Result says whether it did.
  ComThread();
  // The thread leaves the apartment and ends; the destructor waits for it.
  ~ComThread();
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;

  // CoInitializeEx's result on the thread (S_OK), or E_OUTOFMEMORY when no thread could be started.
  HRESULT Result() const { return mResult; }

  // Runs work on the thread and waits for it; an exception of work is thrown here, and
  // std::system_error when no thread could be started. Work must not wait for the calling
  // thread. The owner's thread, once Result succeeded.
  void Run(const std::function<void()>& work);

  // While a Scope lives, RunComWork on the thread that made it runs on thread.
  class Scope {
  public:
    explicit Scope(ComThread& thread);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    ComThread* mpOuter;
  };

private:
  void Serve();

  std::mutex mLock;
  std::condition_variable mChanged;
  const std::function<void()>* mpWork = nullptr;
  std::exception_ptr mFailure;
  bool mbDone = false;
  bool mbEnd = false;
  HRESULT mResult = E_OUTOFMEMORY;
  bool mbEntered = false;
  std::thread mThread;
};

// Runs work on the calling thread's ComThread (ComThread::Scope), or right here without one.
// Calling thread.
PLUGINFRAMEWORK_API void RunComWork(const std::function<void()>& work);
