// What ToolchainProbe.dll hands to the executable that loads it: standard library objects,
// exceptions and threads crossing a module boundary the way plug-ins and the framework cross it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

struct ProbeError : std::runtime_error {
  ProbeError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
  int code;
};

struct ProbeApi {
  void (*throwProbeError)(int code);
  void (*throwOutOfRange)();
  std::exception_ptr (*captureError)();
  // Tries the mutex from a thread the library starts.
  bool (*tryLockFromNewThread)(std::mutex& mutex);
  void (*waitUntilSet)(std::mutex& mutex, std::condition_variable& changed, const bool& flag);
  int& (*threadCounter)();
  std::thread::id (*currentThreadId)();
  // Runs task on a thread the library starts; gives that thread's id as the library knows it.
  std::thread::id (*runOnNewThread)(void (*task)(void* context), void* context);
  std::set<std::wstring>* (*makeNames)();
  void (*appendAndDestroy)(std::list<std::wstring>* list, std::wstring* out);
  UINT (*registerMessage)(const wchar_t* name);
};

extern "C" typedef const ProbeApi* (*GetProbeApiFunction)();
