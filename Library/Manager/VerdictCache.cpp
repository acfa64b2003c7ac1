#include "VerdictCache.h"

#include "ErrorState.h"
#include "ProbeWire.h"

#include "PluginBuildKey.h"
#include "PluginFrameworkVersion.h"

#include "Platform/Files.h"
#include "Platform/Messages.h"
#include "Platform/Module.h"
#include "Platform/Resources.h"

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

CString Number(long long n) {
  CString text;
  text.Format(L"%lld", n);
  return text;
}

CString ModulePath(HMODULE module) {
  wchar_t path[4096];
  const DWORD length = GetModuleFileNameW(module, path, 4096);
  return length > 0 && length < 4096 ? CString(path, static_cast<int>(length)) : CString();
}

// Whether the libraries of a key still have the identities it holds.
bool StillTheSame(const std::vector<CString>& key) {
  if (key.size() < 2)
    return false;
  for (std::size_t at = 2; at + kIdentityFields <= key.size(); at += kIdentityFields) {
    Platform::FileIdentity identity;
    if (!Platform::GetFileIdentity(key[at], identity))
      return false;
    const std::vector<CString> now = {Number(static_cast<long long>(identity.size)), Number(identity.modified),
                                      Number(identity.changed), Number(static_cast<long long>(identity.volume)),
                                      Number(static_cast<long long>(identity.file))};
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

VerdictCache::VerdictCache(const CString& folder) {
  const CString where = folder.IsEmpty() ? DefaultFolder() : folder;
  if (where.IsEmpty())
    return;
  msFile = where + Platform::kPathSeparator + L"probe-verdicts.txt";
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
    std::vector<CString> keyFields;
    if (mUsed.count(key) == 0 && (!ProbeWire::Split(key, keyFields) || !StillTheSame(keyFields)))
      continue;
    text += ProbeWire::Join({CString::FromUtf8(key), CString::FromUtf8(ProbeWire::Join(verdict))}) + "\n";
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
  const CString satellite = ErrorState::mhSatResHandle != nullptr ? ModulePath(ErrorState::mhSatResHandle) : CString();
  return ProbeWire::Join({CString::FromUtf8(kMagic), CString::FromUtf8(kFormat),
                          CString::FromUtf8(PluginFrameworkVersion()), CString::FromUtf8(PLUGINFRAMEWORK_BUILD_KEY),
                          Number(GetThreadUILanguage()), satellite});
}

bool VerdictCache::Parse(const std::string& text, const std::string& header,
                         std::map<std::string, std::vector<CString>>& verdicts) {
  verdicts.clear();
  std::size_t at = text.find('\n');
  if (at == std::string::npos || text.compare(0, at, header) != 0 || text.back() != '\n')
    return false;
  std::map<std::string, std::vector<CString>> read;
  for (++at; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    std::vector<CString> fields, verdict;
    if (!ProbeWire::Split(text.substr(at, end - at), fields) || fields.size() != 2 ||
        !ProbeWire::Split(fields[1].ToUtf8(), verdict)) {
      return false;
    }
    read[fields[0].ToUtf8()] = verdict;
    at = end + 1;
  }
  verdicts.swap(read);
  return true;
}

std::vector<CString> VerdictCache::Key(const CString& id, const std::list<CString>& names) {
  std::vector<CString> key = {id, Number(static_cast<long long>(names.size()))};
  for (const CString& name : names) {
    CFileStatus status;
    Platform::FileIdentity identity;
    if (!CFile::GetStatus(name, status) || !Platform::GetFileIdentity(name, identity))
      return {};
    key.insert(key.end(), {CString(status.m_szFullName), Number(static_cast<long long>(identity.size)),
                           Number(identity.modified), Number(identity.changed),
                           Number(static_cast<long long>(identity.volume)),
                           Number(static_cast<long long>(identity.file))});
  }
  return key;
}

bool VerdictCache::Find(const std::vector<CString>& key, std::vector<CString>& verdict) {
  if (key.empty() || msFile.IsEmpty())
    return false;
  const std::string joined = ProbeWire::Join(key);
  const auto found = mVerdicts.find(joined);
  if (found == mVerdicts.end())
    return false;
  mUsed[joined] = true;
  verdict = found->second;
  return true;
}

void VerdictCache::Store(const std::vector<CString>& key, const std::vector<CString>& verdict) {
  if (key.empty() || msFile.IsEmpty())
    return;
  const std::string joined = ProbeWire::Join(key);
  mVerdicts[joined] = verdict;
  mUsed[joined] = true;
  mbChanged = true;
}
