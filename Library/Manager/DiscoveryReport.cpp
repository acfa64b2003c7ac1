/*
 * Collects the outcome of a discovery run and hands it out as copies, while passing steps on to an
 * optional observer. Discover calls Clear first, then RecordFolder, then for each descriptor
 * Admits, AboutToLoadLibraries where libraries are to be probed, and Record. One mutex guards the
 * recorded data, but the observer pointer is used without it. Observer calls are made with the
 * mutex free, so a callback can use the getters.
 */
#include "DiscoveryReport.h"

#include <utility>

// Defined here as well, so that the library holds and exports them: a user that binds one to a
// reference (GoogleTest's EXPECT_EQ does) links to the library's copy where it imports it.
constexpr int DiscoveryReport::OUTCOME_REGISTERED;
constexpr int DiscoveryReport::OUTCOME_UNREADABLE;
constexpr int DiscoveryReport::OUTCOME_NOID;
constexpr int DiscoveryReport::OUTCOME_DUPLICATEID;
constexpr int DiscoveryReport::OUTCOME_INACTIVEDESCRIPTOR;
constexpr int DiscoveryReport::OUTCOME_INACTIVECONFIGURATION;
constexpr int DiscoveryReport::OUTCOME_NOLIBRARY;
constexpr int DiscoveryReport::OUTCOME_REJECTED;

DiscoveryReport::Observer::~Observer() = default;
void DiscoveryReport::Observer::OnFolder(const CString&, bool, const CString&) {}
// The default leaves no candidate out, so an observer that only watches need not override this.
bool DiscoveryReport::Observer::OnCandidate(const CString&) { return true; }
void DiscoveryReport::Observer::OnEntry(const Entry&) {}

void DiscoveryReport::Observer::OnLoadingLibraries(const CString&, const CString&) {}

DiscoveryReport::DiscoveryReport() : mbFolderEntered(false), mbRun(false), mpObserver(nullptr) {}

DiscoveryReport::~DiscoveryReport() = default;

void DiscoveryReport::SetObserver(Observer* observer) { mpObserver = observer; }

// The short form leaves the XML problem and the flags at Entry's defaults, then takes the same
// path as a full entry.
void DiscoveryReport::Record(const CString& file, const CString& id, int outcome, const CString& text) {
  Entry entry;
  entry.msFile = file;
  entry.msID = id;
  entry.mnOutcome = outcome;
  entry.msText = text;
  Record(entry);
}

void DiscoveryReport::Record(const Entry& entry) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    // Stored before the observer is told, so GetEntries called from OnEntry already includes this
    // entry. The mutex is not recursive; holding it during that call would deadlock.
    mEntries.push_back(entry);
  }
  // Outside the lock: an observer may read the report.
  if (mpObserver != nullptr)
    mpObserver->OnEntry(entry);
}

void DiscoveryReport::RecordFolder(const CString& folder, bool entered, const CString& searched,
                                   const CString& text) {
  {
    std::lock_guard<std::mutex> guard(mLock);
    msFolder = folder;
    msFolderText = text;
    mbFolderEntered = entered;
    msSearchedFolder = searched;
    // Set once the folder is decided, not when discovery ends: a refused folder also counts as a
    // run, with no entries.
    mbRun = true;
  }
  if (mpObserver != nullptr)
    mpObserver->OnFolder(folder, entered, searched);
}

// On false, Discover moves to the next name before it builds an entry.
bool DiscoveryReport::Admits(const CString& file) { return mpObserver == nullptr || mpObserver->OnCandidate(file); }

void DiscoveryReport::AboutToLoadLibraries(const CString& file, const CString& id) {
  if (mpObserver != nullptr)
    mpObserver->OnLoadingLibraries(file, id);
}

void DiscoveryReport::RecordConfigurationProblem(const CString& path, const XmlProblem& problem) {
  std::lock_guard<std::mutex> guard(mLock);
  // The path doubles as the flag: with an empty one, GetConfigurationProblem returns false
  // whatever the problem holds.
  msConfigurationPath = path;
  mConfigurationProblem = problem;
}

void DiscoveryReport::RecordStartupFailure(HRESULT result, const CString& text) {
  std::lock_guard<std::mutex> guard(mLock);
  mbStartupFailed = true;
  mnStartupResult = result;
  msStartupText = text;
}

void DiscoveryReport::RecordUnknownPrerequisite(const UnknownPrerequisite& prerequisite) {
  std::lock_guard<std::mutex> guard(mLock);
  // Duplicates are kept: an unknown id named as both required and recommended by one plug-in gives
  // two records.
  mUnknownPrerequisites.push_back(prerequisite);
}

// Also drops a configuration problem or startup failure recorded earlier, so those last only if
// recorded after this call. The observer stays set.
void DiscoveryReport::Clear() {
  std::lock_guard<std::mutex> guard(mLock);
  mEntries.clear();
  msFolder.Empty();
  msSearchedFolder.Empty();
  msFolderText.Empty();
  mbFolderEntered = false;
  mbRun = false;
  msConfigurationPath.Empty();
  mConfigurationProblem = XmlProblem();
  mUnknownPrerequisites.clear();
  mbStartupFailed = false;
  mnStartupResult = 0;
  msStartupText.Empty();
}

std::list<DiscoveryReport::Entry> DiscoveryReport::GetEntries() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mEntries;
}

CString DiscoveryReport::GetFolder() const {
  std::lock_guard<std::mutex> guard(mLock);
  return msFolder;
}

bool DiscoveryReport::IsFolderEntered() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mbFolderEntered;
}

CString DiscoveryReport::GetSearchedFolder() const {
  std::lock_guard<std::mutex> guard(mLock);
  return msSearchedFolder;
}

CString DiscoveryReport::GetFolderText() const {
  std::lock_guard<std::mutex> guard(mLock);
  return msFolderText;
}

bool DiscoveryReport::HasRun() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mbRun;
}

// On false, path and problem keep the caller's values.
bool DiscoveryReport::GetConfigurationProblem(CString& path, XmlProblem& problem) const {
  std::lock_guard<std::mutex> guard(mLock);
  if (msConfigurationPath.IsEmpty())
    return false;
  path = msConfigurationPath;
  problem = mConfigurationProblem;
  return true;
}

std::list<DiscoveryReport::UnknownPrerequisite> DiscoveryReport::GetUnknownPrerequisites() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mUnknownPrerequisites;
}

bool DiscoveryReport::GetStartupFailure(HRESULT& result, CString& text) const {
  std::lock_guard<std::mutex> guard(mLock);
  // The flag decides, not the result or text, so a recorded failure counts even with a zero result
  // or empty text.
  if (!mbStartupFailed)
    return false;
  result = mnStartupResult;
  text = msStartupText;
  return true;
}

const wchar_t* DiscoveryReport::OutcomeName(int outcome) {
  switch (outcome) {
    case OUTCOME_REGISTERED: return L"registered";
    case OUTCOME_UNREADABLE: return L"unreadable";
    case OUTCOME_NOID: return L"no-id";
    case OUTCOME_DUPLICATEID: return L"duplicate-id";
    case OUTCOME_INACTIVEDESCRIPTOR: return L"inactive-descriptor";
    case OUTCOME_INACTIVECONFIGURATION: return L"inactive-configuration";
    case OUTCOME_NOLIBRARY: return L"no-library";
    case OUTCOME_REJECTED: return L"rejected";
    // Values outside 0 to 7 end here: 7 gives "rejected", 8 gives "unknown", never null.
    default: return L"unknown";
  }
}
