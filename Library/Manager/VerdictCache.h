#pragma once
// Internal: the library probe's verdicts kept between start-ups, so that a start-up whose
// libraries have not changed loads none of them and starts no probe child. One file per user and
// plug-in folder (probe-verdicts-<hash of the folder>.txt in the framework's folder of the
// system's cache folder, or in the folder a host or the PLUGINFRAMEWORK_CACHE_HOME environment
// variable names). Each verdict is keyed by
// the plug-in's id and, for each of its libraries, the full path and the file's identity (size,
// modification and change times, volume and file id); the file as a whole by the framework's
// version and build key and the language of its texts (the satellite and the UI language). A
// file that is damaged, too large or written for another framework or language is ignored and
// rebuilt; it is replaced atomically (written beside, then renamed over), so a reader never
// sees half of one. The thread that runs discovery.

#include "Platform/String.h"

#include <list>
#include <map>
#include <string>
#include <vector>

class VerdictCache {
public:
  using Fields = std::vector<std::string>;

  // The cache of pluginFolder's plug-ins in folder (empty: the default folder above); reads the
  // file there.
  VerdictCache(const CString& folder, const CString& pluginFolder);
  // Writes the file when a verdict was added.
  ~VerdictCache();
  VerdictCache(const VerdictCache&) = delete;
  VerdictCache& operator=(const VerdictCache&) = delete;

  // The default folder: PLUGINFRAMEWORK_CACHE_HOME when set, else the framework's folder in the
  // system's cache folder; empty when there is none.
  static CString DefaultFolder();

  // The key of plug-in id with libraries names (relative to the current directory); empty when a
  // file's identity cannot be read.
  static Fields Key(const CString& id, const std::list<CString>& names);
  // The verdict kept for key (ProbeWire's FormatProbed fields); false for none.
  bool Find(const Fields& key, Fields& verdict);
  void Store(const Fields& key, const Fields& verdict);

  // The file's first line for this framework and language.
  static std::string Header();
  // The verdicts of a file's text, each ProbeWire::Join of its fields by the Join of its key (a
  // line each); false (and none) unless the text is a whole file that this framework in this
  // language wrote.
  static bool Parse(const std::string& text, const std::string& header, std::map<std::string, std::string>& verdicts);

private:
  CString msFile;
  std::map<std::string, std::string> mVerdicts;
  std::map<std::string, bool> mUsed;  // the keys this start-up looked up or stored
  bool mbChanged = false;
};
