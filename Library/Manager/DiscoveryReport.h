#pragma once
// DiscoveryReport: what discovery decided about each candidate descriptor of the plug-in folder,
// in the order it examined them, and which folder it searched. The manager keeps one; discovery
// writes it during Initialize, a host reads it afterwards (for example to explain why a plug-in
// is missing), and may watch discovery as it goes with an observer. Thread-safe: every access
// copies under the report's own lock.

#include "FrameworkExport.h"

#include "Platform/String.h"
#include "Platform/Types.h"

#include <list>
#include <mutex>

class PLUGINFRAMEWORK_API DiscoveryReport {
public:
  // What became of one candidate file. (The prefix keeps the names clear of the system headers'
  // macros: <windows.h> defines REGISTERED.)
  static constexpr int OUTCOME_REGISTERED = 0;             // registered under its id
  static constexpr int OUTCOME_UNREADABLE = 1;             // not loadable or not well-formed XML
  static constexpr int OUTCOME_NOID = 2;                   // no "plugin" element with a non-empty "id"
  static constexpr int OUTCOME_DUPLICATEID = 3;            // an earlier file registered the same id
  static constexpr int OUTCOME_INACTIVEDESCRIPTOR = 4;     // "active" of the descriptor is not "yes"
  static constexpr int OUTCOME_INACTIVECONFIGURATION = 5;  // "plugins.xml" does not mark the id active
  static constexpr int OUTCOME_NOLIBRARY = 6;              // the descriptor names no library
  static constexpr int OUTCOME_REJECTED = 7;               // a library is missing, too large, does
                                                           // not load, or gives the plug-in no name

  // The XML parser's own account of a file it could not read; an empty reason when there is none.
  struct XmlProblem {
    CString msReason;
    long mnLine = 0;    // from 1; 0 when the problem has no position (a file that cannot be read)
    long mnColumn = 0;
  };

  struct Entry {
    CString msFile;  // the descriptor's file name in the plug-in folder
    CString msID;    // empty when none was read
    int mnOutcome = OUTCOME_REGISTERED;
    CString msText;  // the framework's text for the outcome, where it set one
    XmlProblem mXml;  // OUTCOME_UNREADABLE: why the parser gave up
    // OUTCOME_REGISTERED, yet none of its libraries gives a plug-in object (no factory): it is
    // listed, with an empty name, but cannot be loaded.
    bool mbGivesNoObject = false;
    // With mbGivesNoObject: one of its libraries has a factory, which gave no object (it returned
    // none or its constructor failed).
    bool mbHasFactory = false;
    // The file is the configuration "plugins.xml" itself, found because the application's folder
    // was searched.
    bool mbConfiguration = false;
  };

  // A <required> or <recommended> id of the configuration that names no registered plug-in;
  // the framework drops it from the plug-in's lists.
  struct UnknownPrerequisite {
    CString msPlugin;
    bool mbRequired;
    CString msMissing;
  };

  // Told of discovery's steps as they happen, on the thread that runs Initialize.
  class PLUGINFRAMEWORK_API Observer {
  public:
    virtual ~Observer();
    // The folder is known (see RecordFolder); searched is the folder actually searched.
    virtual void OnFolder(const CString& folder, bool entered, const CString& searched);
    // Before discovery examines file, which may load the libraries it names. False leaves the
    // file out: it is neither examined nor recorded.
    virtual bool OnCandidate(const CString& file);
    // After each entry is recorded.
    virtual void OnEntry(const Entry& entry);
    // Discovery is about to load the libraries that file names for the plug-in id (which may
    // crash, end the process or hang while they are loaded).
    virtual void OnLoadingLibraries(const CString& file, const CString& id);
  };

  DiscoveryReport();
  DiscoveryReport(const DiscoveryReport&) = delete;
  DiscoveryReport& operator=(const DiscoveryReport&) = delete;
  ~DiscoveryReport();

  // Before Initialize; null for none. The observer must outlive Initialize.
  void SetObserver(Observer* observer);

  // Discovery's thread.
  void Record(const CString& file, const CString& id, int outcome, const CString& text);
  void Record(const Entry& entry);
  // The folder as configured, and whether it could be made the current directory (when not,
  // the executable's folder was searched instead, unless the folder was refused: then searched
  // is empty); searched is the folder that was searched; text the framework's reason when the
  // folder was not entered (empty for a missing folder). Discovery's thread.
  void RecordFolder(const CString& folder, bool entered, const CString& searched = CString(),
                    const CString& text = CString());
  // Discovery's thread: whether to examine file (the observer's answer).
  bool Admits(const CString& file);
  // Discovery's thread: tells the observer that file's libraries are about to be loaded.
  void AboutToLoadLibraries(const CString& file, const CString& id);
  // Initialize: the configuration file could not be read.
  void RecordConfigurationProblem(const CString& path, const XmlProblem& problem);
  // Initialize stopped before discovery for a reason it keeps out of the last-error text (COM's
  // multithreaded apartment could not be entered): the system's result and a text.
  void RecordStartupFailure(HRESULT result, const CString& text);
  void RecordUnknownPrerequisite(const UnknownPrerequisite& prerequisite);
  void Clear();

  // Any thread.
  std::list<Entry> GetEntries() const;
  CString GetFolder() const;
  bool IsFolderEntered() const;
  CString GetSearchedFolder() const;
  // Why the folder was not entered or was refused (see RecordFolder); empty when it was entered
  // or is missing.
  CString GetFolderText() const;
  bool HasRun() const;
  // The configuration's full path and the parser's account; false when it was read.
  bool GetConfigurationProblem(CString& path, XmlProblem& problem) const;
  std::list<UnknownPrerequisite> GetUnknownPrerequisites() const;
  // What RecordStartupFailure recorded; false when nothing was.
  bool GetStartupFailure(HRESULT& result, CString& text) const;

  // A short English name of an outcome ("registered", "unreadable", ...), for tools.
  static const wchar_t* OutcomeName(int outcome);

private:
  mutable std::mutex mLock;
  std::list<Entry> mEntries;
  CString msFolder;
  CString msSearchedFolder;
  CString msFolderText;
  bool mbFolderEntered;
  bool mbRun;
  CString msConfigurationPath;
  XmlProblem mConfigurationProblem;
  std::list<UnknownPrerequisite> mUnknownPrerequisites;
  bool mbStartupFailed = false;
  HRESULT mnStartupResult = 0;
  CString msStartupText;
  Observer* mpObserver;  // discovery's thread only
};
