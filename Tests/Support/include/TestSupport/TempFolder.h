#pragma once
// A fresh folder for one test, removed with everything in it when the object goes.

#include <filesystem>
#include <string>

namespace TestSupport {

class TempFolder {
public:
  // Creates "<prefix>.XXXXXX" in the temporary folder that the environment names (TMPDIR).
  // Throws std::runtime_error when it cannot, which fails the test that asked.
  explicit TempFolder(const std::string& prefix = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The resolved path (no symbolic links), as the current directory reports it once a test
  // enters the folder.
  const std::filesystem::path& Path() const { return mPath; }
  std::string String() const { return mPath.string(); }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return mPath / relative; }

private:
  std::filesystem::path mPath;
};

}  // namespace TestSupport
