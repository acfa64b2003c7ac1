#include "XMLReader.h"

#include "ComThread.h"
#include "ErrorLibrary.h"
#include "ErrorTexts.h"

#include "Platform/Files.h"

#include <exception>

namespace {

// The attribute's value and whether the element has it at all.
bool ReadAttribute(const XmlNodePtr& element, const CString& name, CString& value) {
  // On a missing attribute value is left untouched, so callers that reuse one variable in a loop
  // must check the result before using it.
  XmlNodePtr attribute = element->GetAttributeNode(name);
  if (!attribute)
    return false;
  value = attribute->GetNodeValue();
  return true;
}

// Runs read over a document: an exception from the document object ends it and sets text 108,
// and what read had collected stays. False when it threw.
template <typename Read>
bool Guarded(Read&& read) {
  try {
    read();
    return true;
  } catch (const _com_error&) {
  } catch (const std::exception&) {
  }
  ReportError(TEXT_XMLUNREADABLE);
  return false;
}

// Text 108, or the text of the loader's limit that refused the file.
void ReportUnreadable(const XmlParseError& parse) {
  const long long value = parse.limitValue;
  switch (parse.limit) {
    case XmlLimit::EntityText: return ReportError(TEXT_XMLENTITYTEXT, value);
    case XmlLimit::Depth: return ReportError(TEXT_XMLDEPTH, value);
    case XmlLimit::Elements: return ReportError(TEXT_XMLELEMENTS, value);
    case XmlLimit::Attributes: return ReportError(TEXT_XMLATTRIBUTES, value);
    case XmlLimit::AttributeText: return ReportError(TEXT_XMLATTRIBUTETEXT, value);
    case XmlLimit::NameLength: return ReportError(TEXT_XMLNAMELENGTH, value);
    case XmlLimit::Amplification: return ReportError(TEXT_XMLAMPLIFICATION);
    case XmlLimit::None: break;
  }
  ReportError(TEXT_XMLUNREADABLE);
}

CString Folded(const CString& text) {
  CString folded(text);
  folded.MakeLower();  // the fold CompareNoCase applies
  return folded;
}

}  // namespace

XMLReader::XMLReader() = default;

XMLReader::~XMLReader() = default;

XmlNodePtr XMLReader::DocumentElement() const { return mpDocument->GetDocumentElement(); }

// The returned pointer stays valid while further tags are indexed, because map entries do not
// move; Open invalidates it by clearing the map.
XMLReader::TagIndex* XMLReader::Tag(const CString& element) {
  auto found = mTags.find(element);
  if (found != mTags.end())
    return &found->second;
  XmlNodePtr root = DocumentElement();
  if (!root)
    return nullptr;
  // Filled as a local and stored once complete, so an exception midway leaves no partial index
  // behind to be taken for a full one later.
  TagIndex index;
  XmlNodeListPtr list = root->GetElementsByTagName(element);
  const long length = list->GetLength();
  index.elements.reserve(static_cast<std::size_t>(length));
  for (long i = 0; i < length; ++i)
    index.elements.push_back(list->GetItem(i));
  return &mTags.emplace(element, std::move(index)).first->second;
}

const XMLReader::KeyIndex& XMLReader::Keys(TagIndex& tag, const CString& keyAttribute) {
  auto found = tag.keys.find(keyAttribute);
  if (found != tag.keys.end())
    return found->second;
  KeyIndex keys;
  CString value;
  for (std::size_t i = 0; i < tag.elements.size(); ++i) {
    if (!ReadAttribute(tag.elements[i], keyAttribute, value))
      continue;  // elements without the key never match
    // Positions are appended in ascending order, which keeps matches in document order. For the
    // key values "A", "a", "A", exact holds A at 0 and 2, while folded holds a at 0, 1 and 2.
    keys.exact[value.Str()].push_back(i);
    keys.folded[Folded(value).Str()].push_back(i);
  }
  return tag.keys.emplace(keyAttribute, std::move(keys)).first->second;
}

int XMLReader::Open(const CString& path) {
  mpDocument.Release();
  mTags.clear();
  // A path longer than the system takes is not handed to it.
  if (Platform::IsPathTooLong(path, false)) {
    ReportError(TEXT_PATHTOOLONG, path, Platform::MaxPathLength(false));
    return ErrorLibrary::NOTSUCCESSFUL;
  }
  bool created = false;
  bool loaded = false;
  // The document object needs COM; its loaded tree does not, so only this step may run on the
  // framework's own COM thread. Its failure is reported here, on the caller's thread.
  const bool completed = Guarded([&] {
    RunComWork([&] {
      XmlDocumentPtr document;
      created = SUCCEEDED(CreateXmlDocument(document)) && document;
      if (!created)
        return;
      mpDocument = document;
      loaded = mpDocument->Load(path);
    });
  });
  if (loaded)
    return ErrorLibrary::SUCCESSFUL;
  if (!completed)
    return ErrorLibrary::NOTSUCCESSFUL;
  if (created)
    ReportUnreadable(GetParseError());
  else
    ReportError(TEXT_XMLNODOCUMENT);
  return ErrorLibrary::NOTSUCCESSFUL;
}

XmlParseError XMLReader::GetParseError() const {
  // Before Open there is nothing to ask, so the result is a default error object; the last-error
  // text is not changed here.
  if (!mpDocument)
    return XmlParseError();
  try {
    return mpDocument->GetParseError();
  } catch (const std::exception&) {
    return XmlParseError();
  }
}

CString XMLReader::GetElementAttribute(const CString& element, const CString& attribute) {
  CString result;
  Guarded([&] {
    XmlNodePtr root = DocumentElement();
    if (!root)
      return;
    if (root->GetNodeName().CompareNoCase(element) == 0) {
      ReadAttribute(root, attribute, result);
      return;
    }
    for (XmlNodePtr node = root->GetFirstChild(); node; node = node->GetNextSibling()) {
      if (node->GetNodeType() != NODE_ELEMENT || node->GetNodeName().CompareNoCase(element) != 0)
        continue;
      ReadAttribute(node, attribute, result);
      break;
    }
  });
  return result;
}

CString XMLReader::GetKeyedAttribute(const CString& element, const CString& keyAttribute, const CString& keyValue,
                                     const CString& attribute) {
  CString result;
  Guarded([&] {
    TagIndex* tag = Tag(element);
    if (tag == nullptr)
      return;
    const KeyIndex& keys = Keys(*tag, keyAttribute);
    auto matches = keys.exact.find(keyValue.Str());
    if (matches == keys.exact.end())
      return;
    // Every match is looked at: the last one that has the attribute decides.
    CString value;
    for (std::size_t i : matches->second) {
      if (ReadAttribute(tag->elements[i], attribute, value))
        result = value;
    }
  });
  return result;
}

std::list<CString> XMLReader::GetAttributeList(const CString& element, const CString& attribute) {
  std::list<CString> result;
  Guarded([&] {
    TagIndex* tag = Tag(element);
    if (tag == nullptr)
      return;
    CString value;
    for (const XmlNodePtr& node : tag->elements) {
      if (ReadAttribute(node, attribute, value))
        result.push_back(value);
    }
  });
  return result;
}

std::list<CString> XMLReader::GetKeyedChildTexts(const CString& element, const CString& keyAttribute,
                                                 const CString& keyValue, const CString& child) {
  std::list<CString> result;
  Guarded([&] {
    TagIndex* tag = Tag(element);
    if (tag == nullptr)
      return;
    const KeyIndex& keys = Keys(*tag, keyAttribute);
    auto matches = keys.folded.find(Folded(keyValue).Str());
    if (matches == keys.folded.end())
      return;
    for (std::size_t i : matches->second) {
      XmlNodeListPtr children = tag->elements[i]->GetElementsByTagName(child);
      for (long j = 0; j < children->GetLength(); ++j) {
        // Only a leading text counts: an empty element, or one that begins with an element, a
        // comment or a processing instruction, contributes nothing.
        XmlNodePtr first = children->GetItem(j)->GetFirstChild();
        if (first && first->IsTextNode())
          result.push_back(first->GetNodeValue());
      }
    }
  });
  return result;
}

// With a plugin element as the root this is the root's own id; under another root it is that of
// the first direct plugin child.
CString XMLReader::GetPluginID() { return GetElementAttribute(L"plugin", L"id"); }

CString XMLReader::GetPluginFolder() { return GetElementAttribute(L"folder", L"path"); }

// Unlike the folder lookup, this collects dll elements at any depth, in document order and with
// duplicates.
std::list<CString> XMLReader::GetDLLNameList() { return GetAttributeList(L"dll", L"name"); }
