// Arbitrary bytes as an XML document, loaded the way the framework loads descriptors: written to
// a file in a folder of its own and read through the XML document service on a thread inside an
// apartment. The tree is then walked with the navigation calls, and attributes and descendants
// are looked up by names taken from the input, checking that the calls agree with each other.
// The folder also holds the files of FUZZ_XML_FOLDER (a document type, an entity's text), so that
// documents can refer to local files the way descriptors do.

#include "Platform/Com.h"
#include "Platform/String.h"
#include "Platform/Xml.h"

#include "TestSupport/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

// Walks and lookups stop here so that one large input cannot make every run slow.
constexpr std::size_t kMaxNodes = 20000;
constexpr std::size_t kMaxQueriedElements = 2000;
constexpr std::size_t kMaxNames = 12;

std::string gFolder;
std::string gFile;
std::vector<std::string> gSupportFiles;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_xml_document: %s\n", what);
  std::abort();
}

void CopySupportFiles() {
  DIR* dir = ::opendir(FUZZ_XML_FOLDER);
  if (!dir)
    Fail("cannot read " FUZZ_XML_FOLDER);
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream in(std::string(FUZZ_XML_FOLDER "/") + entry->d_name, std::ios::binary);
    const std::string target = gFolder + "/" + entry->d_name;
    std::ofstream out(target, std::ios::binary);
    out << in.rdbuf();
    if (!out)
      Fail("cannot copy a file into the temporary folder");
    gSupportFiles.push_back(target);
  }
  ::closedir(dir);
}

// Removed with everything in it when the process ends.
TestSupport::TempFolder* gTempFolder = nullptr;

void RemoveFolder() { delete gTempFolder; }

// Runs of name-like bytes (ASCII name characters and every non-ASCII byte) of the input.
std::vector<CString> NamesFrom(const uint8_t* data, std::size_t size) {
  std::set<std::string> seen;
  std::vector<CString> names{CString(L"*"), CString()};
  std::string run;
  auto flush = [&] {
    if (!run.empty() && names.size() < kMaxNames && seen.insert(run).second)
      names.push_back(CString::FromUtf8(run));
    run.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
        c == '-' || c == '.' || c >= 0x80)
      run.push_back(static_cast<char>(c));
    else
      flush();
  }
  flush();
  return names;
}

bool ThrowsNoInterface(const XmlNodePtr& node, const CString& name) {
  try {
    node->GetAttributeNode(name);
  } catch (const _com_error& e) {
    return e.Error() == E_NOINTERFACE;
  }
  return false;
}

void CheckAttributes(const XmlNodePtr& element, const std::vector<CString>& names) {
  for (const CString& name : names) {
    XmlNodePtr attribute = element->GetAttributeNode(name);
    if (!attribute)
      continue;
    if (attribute->GetNodeType() != NODE_ATTRIBUTE || attribute->GetNodeName() != name)
      Fail("GetAttributeNode gave a node that is not the attribute asked for");
    if (attribute->GetNextSibling())
      Fail("an attribute has a sibling");
    attribute->GetNodeValue();
    for (XmlNodePtr child = attribute->GetFirstChild(); child; child = child->GetNextSibling())
      child->GetNodeValue();
    if (!ThrowsNoInterface(attribute, name))
      Fail("an element call on an attribute did not throw E_NOINTERFACE");
  }
}

void Walk(const XmlNodePtr& root, const std::vector<CString>& names) {
  // Pre-order over the navigation calls, with an explicit stack of next siblings to visit.
  std::vector<CString> elementOrder;
  std::map<CString, long> elementsByName;
  std::vector<XmlNodePtr> pending{root};
  std::size_t visited = 0;
  while (!pending.empty() && visited < kMaxNodes) {
    XmlNodePtr node = pending.back();
    pending.pop_back();
    ++visited;
    if (XmlNodePtr next = node->GetNextSibling(); next && node.GetInterfacePtr() != root.GetInterfacePtr())
      pending.push_back(next);

    const CString name = node->GetNodeName();
    node->GetNodeValue();
    const DOMNodeType type = node->GetNodeType();
    if (node->IsTextNode() != (type == NODE_TEXT || type == NODE_CDATA_SECTION))
      Fail("IsTextNode disagrees with the node type");
    if (type == NODE_ELEMENT) {
      if (node.GetInterfacePtr() != root.GetInterfacePtr()) {
        elementOrder.push_back(name);
        ++elementsByName[name];
      }
      if (visited <= kMaxQueriedElements)
        CheckAttributes(node, names);
    } else if (!ThrowsNoInterface(node, name)) {
      Fail("an element call on a node that is no element did not throw E_NOINTERFACE");
    }
    if (XmlNodePtr child = node->GetFirstChild())
      pending.push_back(child);
  }
  const bool complete = pending.empty();

  // The descendants by tag must be the elements the walk met, in the same order.
  XmlNodeListPtr all = root->GetElementsByTagName(L"*");
  if (complete) {
    if (all->GetLength() != static_cast<long>(elementOrder.size()))
      Fail("GetElementsByTagName(\"*\") and the walk count different elements");
    for (long i = 0; i < all->GetLength(); ++i) {
      if (all->GetItem(i)->GetNodeName() != elementOrder[static_cast<std::size_t>(i)])
        Fail("GetElementsByTagName(\"*\") is not in document order");
    }
  }
  if (all->GetItem(-1) || all->GetItem(all->GetLength()))
    Fail("GetItem outside the list gave a node");

  for (const CString& name : names) {
    if (name == L"*")
      continue;
    XmlNodeListPtr list = root->GetElementsByTagName(name);
    for (long i = 0; i < list->GetLength(); ++i) {
      XmlNodePtr item = list->GetItem(i);
      if (!item || item->GetNodeType() != NODE_ELEMENT || item->GetNodeName() != name)
        Fail("GetElementsByTagName gave an element of another name");
    }
    if (complete) {
      auto found = elementsByName.find(name);
      if (list->GetLength() != (found == elementsByName.end() ? 0 : found->second))
        Fail("GetElementsByTagName missed or added elements of a name");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // libFuzzer calls every input on this thread, so one apartment serves the whole run.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    Fail("CoInitializeEx failed");
  try {
    gTempFolder = new TestSupport::TempFolder("fuzz_xml_document");
  } catch (const std::exception&) {
    Fail("cannot create a temporary folder");
  }
  gFolder = gTempFolder->String();
  gFile = gFolder + "/document.xml";
  std::atexit(RemoveFolder);
  CopySupportFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(gFile.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    Fail("cannot write the document file");

  XmlDocumentPtr document;
  if (FAILED(CreateXmlDocument(document)) || !document)
    Fail("CreateXmlDocument failed inside an apartment");
  const bool loaded = document->Load(CString::FromUtf8(gFile));
  XmlNodePtr root = document->GetDocumentElement();
  const XmlParseError error = document->GetParseError();
  if (loaded != static_cast<bool>(root) || loaded != error.reason.IsEmpty())
    Fail("Load, GetDocumentElement and GetParseError disagree");
  if (!loaded)
    return 0;
  if (root->GetNodeType() != NODE_ELEMENT)
    Fail("the document element is no element");

  // Nodes keep their tree: walk after the document object is gone.
  document.Release();
  Walk(root, NamesFrom(data, size));
  return 0;
}
