#pragma once
// The lines that pluginhost check's probe (pluginhost in its probe mode, a child process) writes
// to its parent, one per step of discovery as it happens. A line is the record's kind and its
// fields, as the child process's channel writes a line of fields (Platform/Process.h's
// JoinFields), so any text makes one line. Both sides go through this type: the fields of each
// kind are listed once, in ProbeRecord.cpp, for the writer and the parser alike.

#include "DiscoveryReport.h"

#include "Platform/String.h"

#include <string>

struct ProbeRecord {
  // Each kind with the fields it carries.
  enum Kind : char {
    FOLDER = 'F',         // the plug-in folder is known: folder, entered, searched, folderText
    CANDIDATE = 'B',      // a candidate is about to be examined: entry.msFile
    LOADING = 'L',        // its libraries are about to be loaded: entry.msFile, entry.msID
    ENTRY = 'E',          // discovery recorded a candidate: entry
    UNKNOWN = 'U',        // a prerequisite names no registered plug-in: unknown
    CONFIGURATION = 'C',  // plugins.xml could not be read: configuration, configurationProblem
    FINISHED = 'Z',       // start-up is over: started, discovered, lastError
  };

  static ProbeRecord Folder(const CString& folder, bool entered, const CString& searched, const CString& text);
  static ProbeRecord Candidate(const CString& file);
  static ProbeRecord Loading(const CString& file, const CString& id);
  static ProbeRecord Recorded(const DiscoveryReport::Entry& entry);
  static ProbeRecord Unknown(const DiscoveryReport::UnknownPrerequisite& unknown);
  static ProbeRecord Configuration(const CString& file, const DiscoveryReport::XmlProblem& problem);
  static ProbeRecord Finished(bool started, bool discovered, const CString& lastError);

  // The line, without its line end.
  std::string Format() const;
  // Reads a line that Format wrote. False, and the record unchanged, for any other line: an
  // unknown kind, too few or too many fields, a flag other than 0 or 1, a number that is not
  // one, an escape that Format does not write.
  bool Parse(const std::string& line);

  Kind kind = FINISHED;
  CString folder;
  bool entered = false;
  CString searched;
  CString folderText;  // why the folder was not entered or was refused, when the framework says
  DiscoveryReport::Entry entry;
  DiscoveryReport::UnknownPrerequisite unknown{};
  CString configuration;
  DiscoveryReport::XmlProblem configurationProblem;
  bool started = false;
  bool discovered = false;
  CString lastError;
};
