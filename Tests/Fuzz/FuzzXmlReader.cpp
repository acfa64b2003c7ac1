// Arbitrary bytes as a file for the framework's XML reader, opened the way start-up opens
// "plugins.xml" and the descriptors (a file, on a thread in the multithreaded apartment), then
// every reading operation with names, keys and values taken from the input and from the
// framework's own vocabulary. The answers must agree with each other, repeat exactly when asked
// again, and a loaded document must never make a reading operation report an error.

#include "ErrorLibrary.h"
#include "PluginManager.h"
#include "XMLReader.h"

#include "Platform/Com.h"
#include "Platform/String.h"

#include "TestSupport/TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <set>
#include <string>
#include <vector>


namespace {

constexpr std::size_t kMaxInputNames = 6;
constexpr std::size_t kMaxValues = 4;
// The queries run names x names x values x names times: a name or key as long as the document
// (a 45,000-character element name) would make one input take many seconds there, not in the
// reader. Names come from the input's beginning and are cut; so are keys.
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::size_t kNameScanBytes = 64 * 1024;

std::string gFolder;
std::string gFile;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_xml_reader: %s\n", what);
  std::abort();
}

// Removed with everything in it when the process ends.
TestSupport::TempFolder* gTempFolder = nullptr;

void RemoveFolder() { delete gTempFolder; }

// The names start-up asks for, then runs of name-like bytes of the input.
std::vector<CString> NamesFrom(const uint8_t* data, std::size_t size) {
  std::vector<CString> names{L"plugin", L"id", L"dll", L"name", L"required", L"*", CString()};
  std::set<std::string> seen;
  std::string run;
  std::size_t added = 0;
  auto flush = [&] {
    if (!run.empty() && added < kMaxInputNames && seen.insert(run).second) {
      names.push_back(CString::FromUtf8(run));
      ++added;
    }
    run.clear();
  };
  for (std::size_t i = 0; i < std::min(size, kNameScanBytes); ++i) {
    const uint8_t c = data[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
        c == '-' || c == '.' || c >= 0x80) {
      if (run.size() < kMaxNameBytes)
        run.push_back(static_cast<char>(c));
    } else {
      flush();
    }
  }
  flush();
  return names;
}

bool Contains(const std::list<CString>& list, const CString& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Every operation on a reader that holds no loaded document gives nothing.
void ExpectNothing(XMLReader& reader, const std::vector<CString>& names) {
  for (const CString& a : names) {
    for (const CString& b : names) {
      if (!reader.GetElementAttribute(a, b).IsEmpty() || !reader.GetAttributeList(a, b).empty() ||
          !reader.GetKeyedAttribute(a, b, a, b).IsEmpty() || !reader.GetKeyedChildTexts(a, b, a, b).empty())
        Fail("a reader without a loaded document answered");
    }
  }
  if (!reader.GetPluginID().IsEmpty() || !reader.GetPluginFolder().IsEmpty() || !reader.GetDLLNameList().empty())
    Fail("a reader without a loaded document answered");
}

void Query(XMLReader& reader, const std::vector<CString>& names) {
  if (reader.GetPluginID() != reader.GetElementAttribute(L"plugin", L"id") ||
      reader.GetPluginFolder() != reader.GetElementAttribute(L"folder", L"path") ||
      reader.GetDLLNameList() != reader.GetAttributeList(L"dll", L"name"))
    Fail("a named operation differs from the general one it stands for");

  for (const CString& element : names) {
    for (const CString& attribute : names) {
      const CString value = reader.GetElementAttribute(element, attribute);
      if (value != reader.GetElementAttribute(element, attribute))
        Fail("GetElementAttribute changed between two calls");
      const std::list<CString> all = reader.GetAttributeList(element, attribute);
      if (all != reader.GetAttributeList(element, attribute))
        Fail("GetAttributeList changed between two calls");

      // Keys: this attribute's own values (so matches happen), and the names.
      std::vector<CString> values(names.begin(), names.end());
      std::size_t taken = 0;
      for (auto it = all.begin(); it != all.end() && taken < kMaxValues; ++it, ++taken) {
        if (static_cast<std::size_t>(it->GetLength()) <= kMaxNameBytes)
          values.push_back(*it);
      }
      for (const CString& key : values) {
        const CString keyed = reader.GetKeyedAttribute(element, attribute, key, attribute);
        if (!keyed.IsEmpty() && keyed != key)
          Fail("GetKeyedAttribute of the key attribute itself is not the key");
        if (!keyed.IsEmpty() && !Contains(all, keyed))
          Fail("GetKeyedAttribute found a value that GetAttributeList does not have");
        if (keyed.IsEmpty() && !key.IsEmpty() && Contains(all, key))
          Fail("GetKeyedAttribute missed a value that GetAttributeList has");
        for (const CString& other : names) {
          const CString found = reader.GetKeyedAttribute(element, attribute, key, other);
          if (!found.IsEmpty() && !Contains(reader.GetAttributeList(element, other), found))
            Fail("GetKeyedAttribute found a value that GetAttributeList does not have");
          const std::list<CString> texts = reader.GetKeyedChildTexts(element, attribute, key, other);
          if (texts != reader.GetKeyedChildTexts(element, attribute, key, other))
            Fail("GetKeyedChildTexts changed between two calls");
          if (!texts.empty() && reader.GetAttributeList(element, attribute).empty())
            Fail("GetKeyedChildTexts matched an element that has no key attribute");
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
    Fail("CoInitializeEx failed");
  try {
    gTempFolder = new TestSupport::TempFolder("fuzz_xml_reader");
  } catch (const std::exception&) {
    Fail("cannot create a temporary folder");
  }
  gFolder = gTempFolder->String();
  gFile = gFolder + "/plugins.xml";
  std::atexit(RemoveFolder);

  // A reader that was never opened reports text 108 on every call and answers nothing.
  XMLReader unopened;
  PluginManager::msLastError = L"before";
  if (!unopened.GetElementAttribute(L"plugin", L"id").IsEmpty() || CString(PluginManager::msLastError) == L"before")
    Fail("a reader without a document neither stayed empty nor reported");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(gFile.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    Fail("cannot write the document file");

  const std::vector<CString> names = NamesFrom(data, size);
  XMLReader reader;
  PluginManager::msLastError = L"untouched";
  const int opened = reader.Open(CString::FromUtf8(gFile));
  if (opened != ErrorLibrary::SUCCESSFUL) {
    if (opened != ErrorLibrary::NOTSUCCESSFUL || CString(PluginManager::msLastError) == L"untouched")
      Fail("a failed Open gave no NOTSUCCESSFUL or no text");
    // The text of the failed Open stays; reading a document that did not load sets none.
    PluginManager::msLastError = L"after open";
    ExpectNothing(reader, names);
    if (CString(PluginManager::msLastError) != L"after open")
      Fail("reading a document that failed to load changed the last error");
    return 0;
  }
  if (CString(PluginManager::msLastError) != L"untouched")
    Fail("a successful Open changed the last error");
  Query(reader, names);
  if (CString(PluginManager::msLastError) != L"untouched")
    Fail("reading a loaded document reported an error");

  // Opening again replaces the document; a missing file leaves nothing to read.
  if (reader.Open(CString::FromUtf8(gFolder + "/missing.xml")) == ErrorLibrary::SUCCESSFUL)
    Fail("a missing file opened");
  PluginManager::msLastError = L"after open";
  ExpectNothing(reader, names);
  if (CString(PluginManager::msLastError) != L"after open")
    Fail("reading after a failed reopen changed the last error");
  return 0;
}
