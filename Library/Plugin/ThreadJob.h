#pragma once
// CThreadJob: base class of a plug-in's background job. A plug-in derives from it, implements
// Execute, starts the job with Begin, may ask it to stop with SetAbort or Shutdown, and waits for
// its end with Shutdown. A result other than SUCCESSFUL is shown to the user in a warning box
// on the job's own thread. The object must outlive its worker thread: call Shutdown (or wait
// otherwise) before destroying it; the destructor neither stops nor waits.

#include "FrameworkExport.h"

#include "Platform/Sync.h"
#include "Platform/Types.h"

class CWinThread;

class PLUGINFRAMEWORK_API CThreadJob {
public:
  CThreadJob();
  virtual ~CThreadJob();

protected:
  // The job body; worker thread. Returns an ErrorLibrary code, SUCCESSFUL when the job
  // succeeded. A body that polls IsAbortRequested() should return soon after it turns TRUE.
  virtual int Execute() = 0;

public:
  // Starts the job on a new worker thread; 1 when the thread was created, 0 otherwise. The
  // thread that owns the job; never while the job is running.
  int Begin(HWND hWnd, UINT message);
  // The worker thread while the job runs, null before and after. Any thread; the object is
  // the platform's and deletes itself when the job ends, so only the job body may use it.
  CWinThread* GetThread() const;
  // Any thread.
  void SetAbort(bool abort);
  // Asks a running job to stop and waits without a limit until its thread has ended, serving
  // messages sent to the calling thread meanwhile; returns at once when no job runs. Concurrent
  // calls run one after the other. Any thread; on the job's own thread it only asks.
  virtual void Shutdown();

protected:
  // Posts mnProgressMessage with the values to mhProgressWnd unless either is zero; never
  // waits for the window. Worker thread.
  void OnProgress(UINT wParam, LONG lParam);
  // Entry function of the worker thread; param is the job.
  static UINT ThreadProc(LPVOID param);
  // mbAbort as seen by the job body. mbAbort is written and read on different threads, so every
  // access goes through an atomic load or store; derived classes read it through this. Any thread.
  BOOL IsAbortRequested() const;

  BOOL mbAbort;
  UINT mnProgressMessage;
  int mnResult;
  HWND mhProgressWnd;
  CWinThread* mpThread;
  CCriticalSection mLock;

private:
  CThreadJob(const CThreadJob&) = delete;
  CThreadJob& operator=(const CThreadJob&) = delete;

  // A duplicate of the worker thread's handle for Shutdown's wait: it stays valid after the
  // self-deleting thread object has closed its own. Replaced by Begin, under mLock.
  HANDLE mhThread;
};
