#pragma once
// Internal: the lines between the manager and its probe program (IsolatedProbe.cpp, ProbeChild.cpp),
// and the verdict cache's entries (VerdictCache.cpp): lines of fields (UTF-8), as the child process
// writes them (Platform/Process.h's JoinFields), so any text makes one line. A probe's
// result is written by FormatProbed and read by ParseProbed, and nowhere else: a new field of
// PluginLoader::Probed is one line in each.

#include "PluginLoader.h"

#include "Platform/Process.h"
#include "Platform/String.h"

#include <string>
#include <vector>

namespace ProbeWire {

using Fields = std::vector<std::string>;

// The fields as one line (no line end), and back: the child process's line of fields.
inline std::string Join(const Fields& fields) { return JoinFields(fields); }
inline bool Split(const std::string& line, Fields& fields) { return SplitFields(line, fields); }
// A text as a field and back.
inline std::string Field(const CString& text) { return text.ToUtf8(); }
inline CString Text(const std::string& field) { return CString::FromUtf8(field); }

// A probe's result: the accepted record (its texts, libraries and icon, whose pixels travel as
// data: its RGBA bytes) and the flags, or the reason of a rejection.
Fields FormatProbed(const PluginLoader::Probed& probed, const CString& reason);
// Reads what FormatProbed wrote for plug-in id: a new record (with a new icon) in probed, or
// none and the reason. False, with nothing made, for fields that FormatProbed does not write.
bool ParseProbed(const Fields& fields, const CString& id, PluginLoader::Probed& probed, CString& reason);

}  // namespace ProbeWire
