#pragma once
// Internal: the framework's only access to XML files. Opens one file and answers a fixed set of
// questions about it by walking the document and comparing names and values itself. Reading
// never fails towards the caller: an error sets text 108 and the operation returns what it had
// collected. Used by one thread (the one running PluginManager::Initialize); not exported.

#include "Platform/String.h"
#include "Platform/Xml.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class XMLReader final {
public:
  XMLReader();
  ~XMLReader();
  XMLReader(const XMLReader&) = delete;
  XMLReader& operator=(const XMLReader&) = delete;

  // SUCCESSFUL when the file was loaded and parsed; otherwise NOTSUCCESSFUL with text 107 (no
  // document object could be created), 427 (the path is longer than the system takes; it is not
  // tried), one of 420-426 (it passes a limit of the loader) or 108 (not loaded, not
  // well-formed, not valid, for any other reason).
  virtual int Open(const CString& path);
  // After an Open that failed: the parser's own reason and position (an empty reason when no
  // document object could be created). The error text stays the one above.
  XmlParseError GetParseError() const;

  // The attribute of the document element, when its name equals element ignoring case, or else
  // of its first direct child element of that name.
  CString GetElementAttribute(const CString& element, const CString& attribute);
  // The attribute of the last element with this tag whose keyAttribute equals keyValue exactly
  // and which has the attribute.
  CString GetKeyedAttribute(const CString& element, const CString& keyAttribute, const CString& keyValue,
                            const CString& attribute);
  // The attribute of every element with this tag that has it (empty values included).
  std::list<CString> GetAttributeList(const CString& element, const CString& attribute);
  // The leading text of every child element below every element with this tag whose
  // keyAttribute equals keyValue ignoring case.
  std::list<CString> GetKeyedChildTexts(const CString& element, const CString& keyAttribute,
                                        const CString& keyValue, const CString& child);

  CString GetPluginID();
  CString GetPluginFolder();
  std::list<CString> GetDLLNameList();

private:
  // Elements of one tag in document order, and per key attribute where each key value occurs.
  // Built on first use for a loaded document; the tree never changes after Open, so an index
  // answers exactly what a fresh walk would.
  struct KeyIndex {
    std::unordered_map<std::wstring, std::vector<std::size_t>> exact;
    std::unordered_map<std::wstring, std::vector<std::size_t>> folded;
  };
  struct TagIndex {
    std::vector<XmlNodePtr> elements;
    std::map<CString, KeyIndex> keys;
  };

  // Throws _com_error(E_POINTER) when there is no document object; null without a document element.
  XmlNodePtr DocumentElement() const;
  // Null when the document has no document element.
  TagIndex* Tag(const CString& element);
  const KeyIndex& Keys(TagIndex& tag, const CString& keyAttribute);

  XmlDocumentPtr mpDocument;
  std::map<CString, TagIndex> mTags;
};
