#pragma once
// What the pluginhost tests share: pluginhost run as its own process with a time limit,
// application folders laid out in a temporary directory, and checks of what it printed.

#include "Json.h"

#include "TestSupport/Program.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace HostTest {

namespace fs = std::filesystem;

using Result = TestSupport::ProgramResult;

// Program (pluginhost or a copy of it) with args and the locale pinned to English. A copy
// elsewhere finds the framework's libraries in the build's bin/.
TestSupport::Program HostProgram(const std::string& program, const std::vector<std::string>& args);

// Runs program (pluginhost or a copy of it) with args, standard input from the file input
// (nothing when empty), as HostProgram, and kills it after the limit. Once its standard output
// holds interruptAfter (when not empty), it is interrupted as by Ctrl-C.
Result RunProcess(const std::string& program, const std::vector<std::string>& args, int limitSeconds = 60,
                  const std::string& input = std::string(), const std::string& interruptAfter = std::string());

// The built pluginhost in the samples' application folder.
Result Host(const std::vector<std::string>& args, int limitSeconds = 60);

::testing::AssertionResult Contains(const std::string& text, const std::string& part);

// Ended by itself, in time, with this status.
::testing::AssertionResult Ended(const Result& result, int status);

// Lines of text in the order they were printed, each found after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts);

// An application folder in a temporary directory: a copy of pluginhost, a plugins.xml and a
// plug-in folder.
class AppFolder {
public:
  AppFolder();
  std::string Host() const { return (mRoot / fs::path(PLUGINHOST).filename()).string(); }
  fs::path Plugins() const { return mRoot / "plugins"; }
  void Write(const fs::path& relative, const std::string& text) const;
  void CopyLibrary(const std::string& from, const std::string& name) const;

private:
  TestSupport::TempFolder mFolder{"pluginhost"};
  fs::path mRoot = mFolder.Path();
};

// A descriptor that names one library of the given file name.
struct Descriptor {
  const char* file;
  const char* id;
  const char* library;  // file name in the plug-in folder
};

// Writes the descriptors into app's plug-in folder and a plugins.xml that makes them all
// active, with extra inside it.
void LayOut(const AppFolder& app, const std::vector<Descriptor>& descriptors, const std::string& extra = std::string());

}  // namespace HostTest
