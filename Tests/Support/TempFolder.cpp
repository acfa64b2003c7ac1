/*
 * Creates the folder in the constructor and removes its whole tree in the destructor, where a
 * failed removal is ignored.
 */
#include "TestSupport/TempFolder.h"

#include "System.h"

namespace TestSupport {

// canonical needs a path that exists, so it runs on the folder just created.
TempFolder::TempFolder(const std::string& prefix)
    : mPath(std::filesystem::canonical(System::CreateUniqueFolder(System::TemporaryRoot(), prefix))) {}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(mPath, ignored);
}

}  // namespace TestSupport
