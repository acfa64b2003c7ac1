/*
 * Starts pluginhost as a child process, judges how it ended and builds the folders it runs in.
 * HostProgram describes the process, RunProcess adds input, time limit and interruption and runs
 * it, and Host does so for the built program. The checks return assertion results that carry the
 * text they searched or the run's output. For a laid-out application, an AppFolder comes first,
 * and CopyLibrary and LayOut then fill its plug-in folder.
 */
#include "HostTest.h"

#include "TestSupport/Files.h"

namespace HostTest {

TestSupport::Program HostProgram(const std::string& program, const std::vector<std::string>& args) {
  TestSupport::Program host;
  host.path = program;
  host.arguments = args;
  // LC_ALL and LC_MESSAGES take precedence over LANG, so an inherited value would override the one
  // set below.
  host.unset = {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"};
  host.set = {"LANG=C.UTF-8"};
  host.libraryFolders = {fs::path(PLUGINHOST).parent_path().string()};
  return host;
}

Result RunProcess(const std::string& program, const std::vector<std::string>& args, int limitSeconds,
                  const std::string& input, const std::string& interruptAfter) {
  TestSupport::Program host = HostProgram(program, args);
  host.inputFile = input;
  host.limitSeconds = limitSeconds;
  host.interruptAfter = interruptAfter;
  return TestSupport::RunProgram(host);
}

Result Host(const std::vector<std::string>& args, int limitSeconds) { return RunProcess(PLUGINHOST, args, limitSeconds); }

::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

::testing::AssertionResult Ended(const Result& result, int status) {
  // The exit status is compared last, since it means something only for a process that started and
  // ended by itself.
  if (!result.started)
    return ::testing::AssertionFailure() << "did not start\n" << result.errors;
  if (result.timedOut)
    return ::testing::AssertionFailure() << "timed out\n" << result.output << result.errors;
  if (result.signal != 0)
    return ::testing::AssertionFailure() << "killed by signal " << result.signal << "\n"
                                         << result.output << result.errors;
  if (result.exitCode != status)
    return ::testing::AssertionFailure() << "status " << result.exitCode << ", not " << status << "\n"
                                         << result.output << result.errors;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const std::string& part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << part << "\" is not in order in:\n" << text;
    // Continues behind the match, so parts cannot overlap: in "ab", the parts "ab" and "b" fail,
    // as nothing follows position 2.
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

AppFolder::AppFolder() {
  fs::copy_file(PLUGINHOST, Host());
  fs::create_directories(mRoot / "plugins");
}

void AppFolder::Write(const fs::path& relative, const std::string& text) const {
  TestSupport::WriteFileText(mRoot / relative, text);
}

void AppFolder::CopyLibrary(const std::string& from, const std::string& name) const {
  // Throws if the name is already there, so each library needs its own name within a folder.
  fs::copy_file(from, Plugins() / name);
}

// Ids and file names go into the XML as they stand, so special characters must arrive escaped. The
// libraries are only named here; CopyLibrary or Write puts them in place.
void LayOut(const AppFolder& app, const std::vector<Descriptor>& descriptors, const std::string& extra) {
  std::string configuration = "<plugins><folder path=\"plugins\"/>";
  for (const Descriptor& d : descriptors) {
    configuration += std::string("<plugin id=\"") + d.id + "\" active=\"yes\"/>";
    app.Write(fs::path("plugins") / d.file,
              std::string("<plugin id=\"") + d.id + "\" active=\"yes\"><dll name=\"" + d.library + "\"/></plugin>");
  }
  app.Write("plugins.xml", configuration + extra + "</plugins>");
}

}  // namespace HostTest
