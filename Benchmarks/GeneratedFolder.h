#pragma once
// Benchmarks that start the framework need plugins.xml beside the running executable, so they
// generate a folder at set-up, copy themselves into it and run the copy there.

#include "TestSupport/Program.h"
#include "TestSupport/TempFolder.h"

#include "Platform/Module.h"
#include "Platform/String.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

namespace BenchSupport {

inline std::filesystem::path RunningExecutable() {
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  return std::filesystem::u8path(CString(path, static_cast<int>(length < 4096 ? length : 0)).ToUtf8());
}

// When argv[1] is childFlag this is the copy: drops the flag and returns -1. Otherwise fills a
// fresh temporary folder with generate, runs a copy of this program named name there with
// childFlag and the same arguments, removes the folder and returns the copy's exit status. The
// copy finds the libraries this program links in this program's folder. With captureOutput the
// copy's output is taken and written out once it has ended (a Windows child gets none of the
// caller's handles); otherwise the copy writes to the same output as it goes.
inline int RunInGeneratedFolder(int& argc, char**& argv, const char* name, const char* childFlag,
                                const std::function<void(const std::filesystem::path&)>& generate,
                                bool captureOutput = false) {
  namespace fs = std::filesystem;
  if (argc >= 2 && std::string(argv[1]) == childFlag) {
    argv[1] = argv[0];
    --argc;
    ++argv;
    return -1;
  }
  try {
    const TestSupport::TempFolder folder(name);
    generate(folder.Path());
    const fs::path self = RunningExecutable();
    const fs::path copy = folder / self.filename();
    fs::copy_file(self, copy);
    fs::permissions(copy, fs::perms::owner_all);

    TestSupport::Program program;
    program.path = copy.string();
    program.arguments = {childFlag};
    for (int i = 1; i < argc; ++i)
      program.arguments.push_back(argv[i]);
    program.libraryFolders = {self.parent_path().string()};
    if (captureOutput) {
      const TestSupport::ProgramResult end = TestSupport::RunProgram(program);
      std::fwrite(end.output.data(), 1, end.output.size(), stdout);
      std::fwrite(end.errors.data(), 1, end.errors.size(), stderr);
      return end.exitCode >= 0 ? end.exitCode : 1;
    }
    // The copy writes to the same output: what this one has written comes first.
    std::fflush(stdout);
    TestSupport::RunningProgram child(program);
    const TestSupport::ProgramResult end = child.Wait(0);
    return end.exitCode >= 0 ? end.exitCode : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name, error.what());
    return 1;
  }
}

}  // namespace BenchSupport
