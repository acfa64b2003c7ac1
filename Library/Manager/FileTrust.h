#pragma once
// Internal: the rule that the framework reads and loads only what nobody but the host's user and
// the system's administrators could have changed: "plugins.xml", the plug-in folder, each
// descriptor and each library, every folder above them and every link on the way (the
// Platform's FindPathControl says who could). A host may switch it off for development
// (PluginManager::SetFileOwnershipCheck); a new manager starts with it on.

#include "Platform/String.h"

namespace FileTrust {

// The manager's constructor and its setter, before Initialize.
void SetEnforced(bool enforced);
// Any thread.
bool IsEnforced();

// True when path (a file or folder, relative to the current directory) may be used, and always
// while the check is off; true also when path does not exist, for its use to say so. False reports a text that names path, the file, link or folder at
// fault, the owner or the right, and what to change. The thread that runs Initialize or a load.
bool Admit(const CString& path);

}  // namespace FileTrust
