/*
 * Loads one XML file and answers lookups on its tree. Open must come first; it drops the previous
 * document together with the indexes built from it. GetElementAttribute looks just at the root and
 * its direct children, while the keyed and list queries go through Tag, which caches the elements
 * of a tag, and the keyed ones also through Keys, which maps key values to positions in that
 * cache. Exceptions stop inside the queries, which report the error and return what they have so
 * far.
 */
#include "XMLReader.h"

#include "ErrorLibrary.h"
#include "ErrorTexts.h"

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

CString Folded(const CString& text) {
  CString folded(text);
  folded.MakeLower();  // the fold CompareNoCase applies
  return folded;
}

}  // namespace

XMLReader::XMLReader() = default;

XMLReader::~XMLReader() = default;

void XMLReader::ReportComError() { ReportError(TEXT_XMLUNREADABLE); }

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
  // Both go before anything can fail, so a failed Open cannot leave answers from the previous
  // file. The indexes hold nodes of the old document and must not outlive this step.
  mpDocument.Release();
  mTags.clear();
  try {
    XmlDocumentPtr document;
    if (FAILED(CreateXmlDocument(document)) || !document) {
      ReportError(TEXT_XMLNODOCUMENT);
      return ErrorLibrary::NOTSUCCESSFUL;
    }
    // Stored before loading, so that GetParseError can still ask this document for the reason when
    // Load fails.
    mpDocument = document;
    if (mpDocument->Load(path))
      return ErrorLibrary::SUCCESSFUL;
  } catch (const _com_error&) {
  } catch (const std::exception&) {
  }
  // Reached when Load returns false as well as after an exception.
  ReportComError();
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
  try {
    XmlNodePtr root = DocumentElement();
    if (!root)
      return result;
    // A matching root settles the answer even if it lacks the attribute; its children are then not
    // searched, and the result is empty.
    if (root->GetNodeName().CompareNoCase(element) == 0) {
      ReadAttribute(root, attribute, result);
      return result;
    }
    for (XmlNodePtr node = root->GetFirstChild(); node; node = node->GetNextSibling()) {
      if (node->GetNodeType() != NODE_ELEMENT || node->GetNodeName().CompareNoCase(element) != 0)
        continue;
      ReadAttribute(node, attribute, result);
      // Stops at the first child of that name, with or without the attribute: for a first folder
      // without path and a second with one, the result is empty.
      break;
    }
  } catch (const _com_error&) {
    ReportComError();
  } catch (const std::exception&) {
    ReportComError();
  }
  return result;
}

CString XMLReader::GetKeyedAttribute(const CString& element, const CString& keyAttribute, const CString& keyValue,
                                     const CString& attribute) {
  CString result;
  try {
    // Without a document this throws inside the try block, so the caller gets an error text and an
    // empty result.
    TagIndex* tag = Tag(element);
    if (tag == nullptr)
      return result;
    const KeyIndex& keys = Keys(*tag, keyAttribute);
    auto matches = keys.exact.find(keyValue.Str());
    if (matches == keys.exact.end())
      return result;
    // Every match is looked at: the last one that has the attribute decides.
    CString value;
    // With matches holding "x", "y" and no attribute, in that order, the result is "y". An empty
    // result can mean no match, no attribute or an empty value.
    for (std::size_t i : matches->second) {
      if (ReadAttribute(tag->elements[i], attribute, value))
        result = value;
    }
  } catch (const _com_error&) {
    ReportComError();
  } catch (const std::exception&) {
    ReportComError();
  }
  return result;
}

std::list<CString> XMLReader::GetAttributeList(const CString& element, const CString& attribute) {
  std::list<CString> result;
  try {
    TagIndex* tag = Tag(element);
    if (tag == nullptr)
      return result;
    CString value;
    for (const XmlNodePtr& node : tag->elements) {
      if (ReadAttribute(node, attribute, value))
        result.push_back(value);
    }
  } catch (const _com_error&) {
    ReportComError();
  } catch (const std::exception&) {
    ReportComError();
  }
  return result;
}

std::list<CString> XMLReader::GetKeyedChildTexts(const CString& element, const CString& keyAttribute,
                                                 const CString& keyValue, const CString& child) {
  std::list<CString> result;
  try {
    TagIndex* tag = Tag(element);
    if (tag == nullptr)
      return result;
    const KeyIndex& keys = Keys(*tag, keyAttribute);
    // The search value needs the same folding as the stored keys, or mixed-case ids would never be
    // found.
    auto matches = keys.folded.find(Folded(keyValue).Str());
    if (matches == keys.folded.end())
      return result;
    for (std::size_t i : matches->second) {
      // Finds descendants at any depth, not just direct children. If one matching element lies
      // inside another, texts in the inner one are listed twice.
      XmlNodeListPtr children = tag->elements[i]->GetElementsByTagName(child);
      for (long j = 0; j < children->GetLength(); ++j) {
        // Only a leading text counts: an empty element, or one that begins with an element, a
        // comment or a processing instruction, contributes nothing.
        XmlNodePtr first = children->GetItem(j)->GetFirstChild();
        if (first && first->IsTextNode())
          result.push_back(first->GetNodeValue());
      }
    }
  } catch (const _com_error&) {
    ReportComError();
  } catch (const std::exception&) {
    ReportComError();
  }
  return result;
}

// With a plugin element as the root this is the root's own id; under another root it is that of
// the first direct plugin child.
CString XMLReader::GetPluginID() { return GetElementAttribute(L"plugin", L"id"); }

CString XMLReader::GetPluginFolder() { return GetElementAttribute(L"folder", L"path"); }

// Unlike the folder lookup, this collects dll elements at any depth, in document order and with
// duplicates.
std::list<CString> XMLReader::GetDLLNameList() { return GetAttributeList(L"dll", L"name"); }
