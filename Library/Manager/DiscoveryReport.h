#pragma once
// DiscoveryReport: what discovery decided about each candidate descriptor of the plug-in folder,
// in the order it examined them, and which folder it searched. The manager keeps one; discovery
// writes it during Initialize, a host reads it afterwards (for example to explain why a plug-in
// is missing). Thread-safe: every access copies under the report's own lock.

#include "FrameworkExport.h"

#include "Platform/String.h"

#include <list>
#include <mutex>

class PLUGINFRAMEWORK_API DiscoveryReport {
public:
  // What became of one candidate file.
  static constexpr int REGISTERED = 0;             // registered under its id
  static constexpr int UNREADABLE = 1;             // not loadable or not well-formed XML
  static constexpr int NOID = 2;                   // no "plugin" element with a non-empty "id"
  static constexpr int DUPLICATEID = 3;            // an earlier file registered the same id
  static constexpr int INACTIVEDESCRIPTOR = 4;     // "active" of the descriptor is not "yes"
  static constexpr int INACTIVECONFIGURATION = 5;  // "plugins.xml" does not mark the id active
  static constexpr int NOLIBRARY = 6;              // the descriptor names no library
  static constexpr int REJECTED = 7;               // a library is missing, too large, does not
                                                   // load, or gives the plug-in no name

  struct Entry {
    CString msFile;  // the descriptor's file name in the plug-in folder
    CString msID;    // empty when none was read
    int mnOutcome;
    CString msText;  // the framework's text for the outcome, where it set one
  };

  DiscoveryReport();
  DiscoveryReport(const DiscoveryReport&) = delete;
  DiscoveryReport& operator=(const DiscoveryReport&) = delete;
  ~DiscoveryReport();

  // Discovery's thread.
  void Record(const CString& file, const CString& id, int outcome, const CString& text);
  // The folder as configured, and whether it could be made the current directory (when not,
  // the executable's folder was searched instead). Discovery's thread.
  void RecordFolder(const CString& folder, bool entered);
  void Clear();

  // Any thread.
  std::list<Entry> GetEntries() const;
  CString GetFolder() const;
  bool IsFolderEntered() const;
  bool HasRun() const;

  // A short English name of an outcome ("registered", "unreadable", ...), for tools.
  static const wchar_t* OutcomeName(int outcome);

private:
  mutable std::mutex mLock;
  std::list<Entry> mEntries;
  CString msFolder;
  bool mbFolderEntered;
  bool mbRun;
};
