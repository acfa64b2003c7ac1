#include "VerdictCache.h"

#include "ErrorState.h"
#include "LibraryProber.h"
#include "ProbeWire.h"

#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"

#include "Platform/Files.h"
#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[] = "PluginFrameworkProbeVerdicts";
constexpr char kFormat[] = "1";
// A larger file is no cache of ours.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
// Fields of a key: the id and the count, then each library's path and identity.
constexpr std::size_t kIdentityFields = 6;

fs::path PathOf(const CString& name) { return fs::u8path(name.ToUtf8()); }

std::string Number(long long n) { return std::to_string(n); }

// Whether the libraries of a key still have the identities it holds.
std::vector<std::string> IdentityFields(const Platform::FileIdentity& identity) {
  return {Number(static_cast<long long>(identity.size)), Number(identity.modified), Number(identity.changed),
          Number(static_cast<long long>(identity.volume)), Number(static_cast<long long>(identity.file))};
}

bool StillTheSame(const VerdictCache::Fields& key) {
  if (key.size() < 2)
    return false;
  for (std::size_t at = 2; at + kIdentityFields <= key.size(); at += kIdentityFields) {
    Platform::FileIdentity identity;
    if (!Platform::GetFileIdentity(ProbeWire::Text(key[at]), identity))
      return false;
    const std::vector<std::string> now = IdentityFields(identity);
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (key[at + 1 + i] != now[i])
        return false;
    }
  }
  return true;
}

}  // namespace

CString VerdictCache::DefaultFolder() {
  const char* home = std::getenv("PLUGINFRAMEWORK_CACHE_HOME");
  if (home != nullptr && home[0] != '\0')
    return CString::FromUtf8(home);
  const CString system = Platform::UserCacheFolder();
  return system.IsEmpty() ? CString() : system + Platform::kPathSeparator + L"PluginFramework";
}

VerdictCache::VerdictCache(const CString& folder, const CString& pluginFolder) {
  const CString where = folder.IsEmpty() ? DefaultFolder() : folder;
  if (where.IsEmpty())
    return;
  // A file per plug-in folder: a start-up reads the verdicts of its own plug-ins only.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : pluginFolder.ToUtf8())
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  CString name;
  name.Format(L"probe-verdicts-%016llx.txt", static_cast<unsigned long long>(hash));
  msFile = where + Platform::kPathSeparator + name;
  std::error_code error;
  const fs::path file = PathOf(msFile);
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || size > kMaxFileBytes)
    return;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), Header(), mVerdicts))
    mVerdicts.clear();
}

VerdictCache::~VerdictCache() {
  if (!mbChanged || msFile.IsEmpty())
    return;
  // What this start-up did not use is kept while its files are unchanged.
  std::string text = Header() + "\n";
  for (const auto& [key, verdict] : mVerdicts) {
    Fields keyFields;
    if (mUsed.count(key) == 0 && (!ProbeWire::Split(key, keyFields) || !StillTheSame(keyFields)))
      continue;
    text += key + "\n" + verdict + "\n";
  }
  std::error_code error;
  const fs::path file = PathOf(msFile);
  fs::create_directories(file.parent_path(), error);
  // A name of this process's own, so two start-ups at once do not write one file.
  CString own;
  own.Format(L".%u.tmp", static_cast<unsigned>(GetCurrentProcessId()));
  const fs::path temporary = PathOf(msFile + own);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return;
    }
  }
  fs::rename(temporary, file, error);
  if (error)
    fs::remove(temporary, error);
}

std::string VerdictCache::Header() {
  const CString satellite = ErrorState::mhSatResHandle != nullptr ? ModuleFile(ErrorState::mhSatResHandle) : CString();
  return ProbeWire::Join({kMagic, kFormat, PluginFrameworkVersion(), PLUGINFRAMEWORK_BUILD_KEY,
                          Number(GetThreadUILanguage()), ProbeWire::Field(satellite)});
}

bool VerdictCache::Parse(const std::string& text, const std::string& header, std::map<std::string, std::string>& verdicts) {
  verdicts.clear();
  std::size_t at = text.find('\n');
  if (at == std::string::npos || text.compare(0, at, header) != 0 || text.back() != '\n')
    return false;
  std::map<std::string, std::string> read;
  // A verdict is two lines, its key's fields and its own; it is split when it is looked up.
  for (++at; at < text.size();) {
    const std::size_t keyEnd = text.find('\n', at);
    if (keyEnd + 1 >= text.size())
      return false;
    const std::size_t end = text.find('\n', keyEnd + 1);
    read[text.substr(at, keyEnd - at)] = text.substr(keyEnd + 1, end - keyEnd - 1);
    at = end + 1;
  }
  verdicts.swap(read);
  return true;
}

VerdictCache::Fields VerdictCache::Key(const CString& id, const std::list<CString>& names) {
  Fields key = {ProbeWire::Field(id), Number(static_cast<long long>(names.size()))};
  for (const CString& name : names) {
    CFileStatus status;
    Platform::FileIdentity identity;
    if (!CFile::GetStatus(name, status) || !Platform::GetFileIdentity(name, identity))
      return {};
    key.push_back(ProbeWire::Field(status.m_szFullName));
    const std::vector<std::string> fields = IdentityFields(identity);
    key.insert(key.end(), fields.begin(), fields.end());
  }
  return key;
}

bool VerdictCache::Find(const Fields& key, Fields& verdict) {
  if (key.empty() || msFile.IsEmpty())
    return false;
  const std::string joined = ProbeWire::Join(key);
  const auto found = mVerdicts.find(joined);
  if (found == mVerdicts.end() || !ProbeWire::Split(found->second, verdict))
    return false;
  mUsed[joined] = true;
  return true;
}

void VerdictCache::Store(const Fields& key, const Fields& verdict) {
  if (key.empty() || msFile.IsEmpty())
    return;
  const std::string joined = ProbeWire::Join(key);
  mVerdicts[joined] = ProbeWire::Join(verdict);
  mUsed[joined] = true;
  mbChanged = true;
}
