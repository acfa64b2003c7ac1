#ifndef PLUGINFRAMEWORK_PLUGINCPPLAYER_H
#define PLUGINFRAMEWORK_PLUGINCPPLAYER_H
// A C++ plug-in over the C plug-in interface (PluginC.h), compiled inside the plug-in: header
// only, no framework class and no export of the framework's, so Visual Studio, clang-cl, mingw
// or any other C++ compiler builds a plug-in with it, whatever the framework was built with.
// Only the C tables cross the library boundary; the C++ objects and the standard library types
// here stay inside the plug-in.
//
//   #include "PluginCppLayer.h"
//   class Hello : public pluginc::Plugin {
//   public:
//     Hello() { AddMessage(...); }                 // the entry's thread, as the object is made
//     int32_t CreatePluginWindow(PluginCWindow parent, PluginCWindow* window) override;
//   protected:
//     void OnStart(uintptr_t parameter) override;  // the plug-in's thread
//   };
//   PLUGINC_CPP_PLUGIN(Hello)
//
// The macro defines the library's entry, which makes one object per call and deletes it at the
// object's end. No exception leaves a callback: one that throws is caught here and reported
// through the framework (its last error names the library, the callback and the exception's
// what()); a callback with a result then gives PLUGINC_NOTSUCCESSFUL, a constructor that throws
// fails the entry. Each member says its thread as PluginC.h does for the function it calls.

#include "PluginC.h"

// The layer needs no C++ standard library (a Microsoft-target build without one compiles it);
// where <exception> is there, a caught std::exception reports its what().
#if defined(__has_include)
#if __has_include(<exception>)
#include <exception>
#define PLUGINC_CPP_STD_EXCEPTION 1
#endif
#endif

namespace pluginc {

// An owned UTF-16 string of the interface's units, zero-terminated. Any thread.
class String {
public:
  String() : mpUnits(nullptr), mnLength(0) {}
  // From UTF-8 (plain ASCII included).
  explicit String(const char* utf8) : mpUnits(nullptr), mnLength(0) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 != nullptr ? utf8 : "");
    uint32_t count = 0;
    while (p[count] != 0)
      ++count;
    if (!Allocate(count * 2))  // at most two units per byte
      return;
    while (*p != 0) {
      uint32_t code = *p++;
      int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
      if (more > 0)
        code &= 0x3Fu >> more;
      for (; more > 0 && (*p & 0xC0) == 0x80; --more)
        code = (code << 6) | (*p++ & 0x3Fu);
      if (code >= 0x10000) {
        code -= 0x10000;
        mpUnits[mnLength++] = static_cast<PluginCChar>(0xD800 + (code >> 10));
        mpUnits[mnLength++] = static_cast<PluginCChar>(0xDC00 + (code & 0x3FF));
      } else {
        mpUnits[mnLength++] = static_cast<PluginCChar>(code);
      }
    }
    mpUnits[mnLength] = 0;
  }
  // A copy of units, zero-terminated.
  explicit String(const PluginCChar* units) : mpUnits(nullptr), mnLength(0) {
    uint32_t count = 0;
    while (units != nullptr && units[count] != 0)
      ++count;
    CopyFrom(units, count);
  }
  String(const String& other) : mpUnits(nullptr), mnLength(0) { CopyFrom(other.mpUnits, other.mnLength); }
  String& operator=(const String& other) {
    if (this != &other) {
      String copy(other);
      Swap(copy);
    }
    return *this;
  }
  ~String() { delete[] mpUnits; }

  // Never null: an empty string for one that is, or that could not be allocated.
  const PluginCChar* c_str() const {
    static const PluginCChar kEmpty[1] = {0};
    return mpUnits != nullptr ? mpUnits : kEmpty;
  }
  uint32_t length() const { return mnLength; }
  bool empty() const { return mnLength == 0; }
  bool operator==(const String& other) const {
    if (mnLength != other.mnLength)
      return false;
    for (uint32_t i = 0; i < mnLength; ++i)
      if (mpUnits[i] != other.mpUnits[i])
        return false;
    return true;
  }

  // Reads a string of the table: function(self, buffer, size, &length), asked for the length
  // first, then filled. Empty when the function fails.
  template <typename Function>
  static String Read(Function function) {
    String text;
    uint32_t length = 0;
    if (function(nullptr, 0, &length) != PLUGINC_SUCCESSFUL || !text.Allocate(length))
      return text;
    uint32_t written = length;
    if (function(text.mpUnits, length + 1, &written) != PLUGINC_SUCCESSFUL)
      return String();
    text.mnLength = written < length ? written : length;
    text.mpUnits[text.mnLength] = 0;
    return text;
  }

private:
  bool Allocate(uint32_t capacity) {
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
    try {
      mpUnits = new PluginCChar[capacity + 1];
    } catch (...) {
      mpUnits = nullptr;
    }
#else
    mpUnits = new PluginCChar[capacity + 1];
#endif
    if (mpUnits != nullptr)
      mpUnits[0] = 0;
    return mpUnits != nullptr;
  }
  void CopyFrom(const PluginCChar* units, uint32_t count) {
    if (!Allocate(count))
      return;
    for (uint32_t i = 0; i < count; ++i)
      mpUnits[i] = units[i];
    mpUnits[count] = 0;
    mnLength = count;
  }
  void Swap(String& other) {
    PluginCChar* units = mpUnits;
    mpUnits = other.mpUnits;
    other.mpUnits = units;
    const uint32_t length = mnLength;
    mnLength = other.mnLength;
    other.mnLength = length;
  }

  PluginCChar* mpUnits;
  uint32_t mnLength;
};

class Plugin {
public:
  // The constructor runs on the entry's thread before the object knows the framework: call the
  // framework from OnLoad on.
  Plugin() : mpFramework(nullptr), mhSelf(nullptr) {}
  virtual ~Plugin() {}

  // The entry's thread, right after the constructor: declare the plug-in's messages here
  // (AddMessage). A result other than PLUGINC_SUCCESSFUL fails the entry.
  virtual int32_t OnLoad() { return PLUGINC_SUCCESSFUL; }
  // Host's main thread: the window in parent, its handle in *window (may stay null). Default:
  // none.
  virtual int32_t CreatePluginWindow(PluginCWindow /*parent*/, PluginCWindow* /*window*/) {
    return PLUGINC_SUCCESSFUL;
  }
  // Host's main thread, during force loading.
  virtual int32_t OnForceLoad() { return PLUGINC_SUCCESSFUL; }

  // Any thread.
  int32_t GetStatus() const {
    int32_t status = 0;
    return mpFramework->GetStatus(mhSelf, &status) == PLUGINC_SUCCESSFUL ? status : 0;
  }
  int32_t SetStatus(int32_t status) { return mpFramework->SetStatus(mhSelf, status); }
  String GetId() const {
    const Plugin* self = this;
    return String::Read([self](PluginCChar* b, uint32_t n, uint32_t* l) {
      return self->mpFramework->GetId(self->mhSelf, b, n, l);
    });
  }
  String GetLastPluginError() const {
    const Plugin* self = this;
    return String::Read([self](PluginCChar* b, uint32_t n, uint32_t* l) {
      return self->mpFramework->GetLastPluginError(self->mhSelf, b, n, l);
    });
  }
  String GetStringResource(int32_t library, uint32_t id) const {
    const Plugin* self = this;
    return String::Read([self, library, id](PluginCChar* b, uint32_t n, uint32_t* l) {
      return self->mpFramework->GetStringResource(self->mhSelf, library, id, b, n, l);
    });
  }
  // The declared messages, as many as fit into buffer; the result is how many there are.
  uint32_t GetDeclaredMessages(uint32_t* buffer, uint32_t size) const {
    uint32_t count = 0;
    return mpFramework->GetDeclaredMessages(mhSelf, buffer, size, &count) == PLUGINC_SUCCESSFUL ? count : 0;
  }
  // The id of a framework message (PLUGINC_MSG_...), of a registered name; 0 on failure.
  uint32_t MessageId(uint32_t which) const {
    uint32_t id = 0;
    return mpFramework->GetMessageId(mhSelf, which, &id) == PLUGINC_SUCCESSFUL ? id : 0;
  }
  uint32_t RegisterMessage(const String& name) const {
    uint32_t id = 0;
    return mpFramework->RegisterMessage(mhSelf, name.c_str(), &id) == PLUGINC_SUCCESSFUL ? id : 0;
  }

  // Requests to the manager; any thread.
  int32_t RequestStart(uintptr_t parameter) { return mpFramework->RequestStart(mhSelf, parameter); }
  int32_t RequestStop() { return mpFramework->RequestStop(mhSelf); }
  int32_t RequestUnload(bool exitApp) { return mpFramework->RequestUnload(mhSelf, exitApp ? 1 : 0); }
  int32_t RequestRestart() { return mpFramework->RequestRestart(mhSelf); }
  int32_t RequestExitApp() { return mpFramework->RequestExitApp(mhSelf); }
  int32_t RequestShutdown() { return mpFramework->RequestShutdown(mhSelf); }
  int32_t RequestChangeApplicationIcon(PluginCIcon icon) { return mpFramework->RequestChangeApplicationIcon(mhSelf, icon); }

  // The framework's table and this object's handle, for everything else of PluginC.h (windows,
  // jobs, the plug-in's thread).
  const PluginCFramework& Framework() const { return *mpFramework; }
  PluginCHandle Handle() const { return mhSelf; }

  // In OnLoad.
  int32_t AddMessage(uint32_t message) { return mpFramework->AddMessage(mhSelf, message); }

protected:
  // The plug-in's thread.
  virtual void OnStart(uintptr_t /*parameter*/) {}
  virtual void OnStop() {}
  virtual void OnThreadStart() {}
  virtual void OnThreadEnd() {}
  virtual void OnThreadMessage(uint32_t /*message*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) {}

private:
  Plugin(const Plugin&);
  Plugin& operator=(const Plugin&);

  // The exception boundary: runs call on the object of context; what it throws is reported as
  // callback's failure, and the result is false.
  template <typename Call>
  static bool Guard(Plugin* plugin, const char* callback, Call call) {
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
    try {
      call(*plugin);
      return true;
#if defined(PLUGINC_CPP_STD_EXCEPTION)
    } catch (const std::exception& e) {
      Report(plugin, callback, e.what());
#endif
    } catch (...) {
      Report(plugin, callback, "an exception of an unknown type");
    }
    return false;
#else
    (void)callback;
    call(*plugin);
    return true;
#endif
  }
  static void Report(Plugin* plugin, const char* callback, const char* what) {
    String where(callback);
    String text(what);
    plugin->mpFramework->ReportCallbackFailure(plugin->mhSelf, where.c_str(), text.c_str());
  }
  static Plugin* Of(void* context) { return static_cast<Plugin*>(context); }

  static void PLUGINC_CALL CallStart(void* context, uintptr_t parameter) {
    Guard(Of(context), "OnStart", [parameter](Plugin& p) { p.OnStart(parameter); });
  }
  static void PLUGINC_CALL CallStop(void* context) {
    Guard(Of(context), "OnStop", [](Plugin& p) { p.OnStop(); });
  }
  static void PLUGINC_CALL CallEnd(void* context) {
    Guard(Of(context), "the destructor", [](Plugin& p) { delete &p; });
  }
  static int32_t PLUGINC_CALL CallForceLoad(void* context) {
    int32_t result = PLUGINC_NOTSUCCESSFUL;
    Guard(Of(context), "OnForceLoad", [&result](Plugin& p) { result = p.OnForceLoad(); });
    return result;
  }
  static int32_t PLUGINC_CALL CallCreateWindow(void* context, PluginCWindow parent, PluginCWindow* window) {
    int32_t result = PLUGINC_NOTSUCCESSFUL;
    Guard(Of(context), "CreatePluginWindow",
          [&result, parent, window](Plugin& p) { result = p.CreatePluginWindow(parent, window); });
    return result;
  }
  static void PLUGINC_CALL CallThreadStart(void* context) {
    Guard(Of(context), "OnThreadStart", [](Plugin& p) { p.OnThreadStart(); });
  }
  static void PLUGINC_CALL CallThreadEnd(void* context) {
    Guard(Of(context), "OnThreadEnd", [](Plugin& p) { p.OnThreadEnd(); });
  }
  static void PLUGINC_CALL CallThreadMessage(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Guard(Of(context), "OnThreadMessage",
          [message, wParam, lParam](Plugin& p) { p.OnThreadMessage(message, wParam, lParam); });
  }

public:
  // The entry of PLUGINC_CPP_PLUGIN: an object from make(), bound and loaded, fills table.
  template <typename Make>
  static int32_t Enter(const PluginCFramework* framework, PluginCHandle self, PluginCPlugin* table, Make make) {
    if (framework == nullptr || table == nullptr || framework->version < 1 ||
        framework->size < PLUGINC_FRAMEWORK_SIZE_V1 || table->size < PLUGINC_PLUGIN_SIZE_V1)
      return PLUGINC_NOTSUCCESSFUL;
    Plugin* plugin = nullptr;
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
    try {
      plugin = make();
    } catch (...) {
      // Reported by a bare object, which has the framework to report through.
      Plugin reporter;
      reporter.mpFramework = framework;
      reporter.mhSelf = self;
      Guard(&reporter, "the constructor", [](Plugin&) { throw; });
      return PLUGINC_NOTSUCCESSFUL;
    }
#else
    plugin = make();
#endif
    if (plugin == nullptr)
      return PLUGINC_NOTSUCCESSFUL;
    plugin->mpFramework = framework;
    plugin->mhSelf = self;
    int32_t loaded = PLUGINC_NOTSUCCESSFUL;
    if (!Guard(plugin, "OnLoad", [&loaded](Plugin& p) { loaded = p.OnLoad(); }) || loaded != PLUGINC_SUCCESSFUL) {
      Guard(plugin, "the destructor", [](Plugin& p) { delete &p; });
      return loaded != PLUGINC_SUCCESSFUL ? loaded : PLUGINC_NOTSUCCESSFUL;
    }
    table->context = plugin;
    table->OnStart = &CallStart;
    table->OnStop = &CallStop;
    table->OnEnd = &CallEnd;
    table->OnForceLoad = &CallForceLoad;
    table->CreatePluginWindow = &CallCreateWindow;
    table->OnThreadStart = &CallThreadStart;
    table->OnThreadEnd = &CallThreadEnd;
    table->OnThreadMessage = &CallThreadMessage;
    table->size = sizeof(PluginCPlugin);
    table->version = PLUGINC_VERSION;
    return PLUGINC_SUCCESSFUL;
  }

private:
  const PluginCFramework* mpFramework;
  PluginCHandle mhSelf;
};

}  // namespace pluginc

// Defines the library's entry for PluginClass, a class derived from pluginc::Plugin with a
// default constructor. Write it once, in one source file of the plug-in.
#define PLUGINC_CPP_PLUGIN(PluginClass)                                                                 \
  PLUGINC_ENTRY(framework, self, plugin) {                                                              \
    return ::pluginc::Plugin::Enter(framework, self, plugin, []() -> ::pluginc::Plugin* { return new PluginClass; }); \
  }

#endif
