#pragma once
// XML documents through a small document object model: load a file, then walk the tree from the
// document element with first child / next sibling, read names, types and values, look up
// attributes and search descendants by tag.
//
// Objects are reference-counted and reached through XmlPtr handles. A node keeps the tree it
// belongs to alive: it stays valid while it is held, even after its document object was released
// or loaded again.
//
// Failure rule: absence is an ordinary result (a null handle, an empty string, false); misuse
// throws _com_error: a call through a null handle (E_POINTER), an element call on a node that is
// not an element (E_NOINTERFACE). Load reports by its result and GetParseError.
//
// Loading is careful with outside input: files above XmlDocument::MaxFileSize are refused before
// parsing, compressed files are not unpacked, and one check before parsing, the same on every
// system, refuses encodings outside UTF-8, UTF-16, US-ASCII, ISO-8859-1 to -16 and windows-1250
// to -1258, a byte order mark that contradicts the declaration, NUL characters, entities that would
// expand beyond 16 Mi characters or refer to themselves, nesting beyond 256 elements, more
// than 32768 elements, more than 256 attributes in one element, more than 256 KiB of attributes
// in all, a name of more than 1000 bytes and an attribute given twice, each with its own reason
// (and XmlParseError::limit where a limit was passed). These keep the time a document takes
// short on every system: past them the parsers' time grows faster than the document. External
// entities and document types are read only from local files inside the document's own folder
// (never from the network). A document that declares a document type must be valid against it.
// Text nodes that hold only white space are dropped, except below an element with
// xml:space="preserve"; CDATA sections, comments and processing instructions stay in the tree as
// nodes.
//
// Threads: a document object is used by one thread at a time. Loaded trees are never changed, so
// nodes may be read from any thread; different documents load on different threads at once.

#include "Platform/Export.h"
#include "Platform/Com.h"
#include "Platform/String.h"
#include "Platform/Types.h"
#include "Platform/XmlLimit.h"

#include <memory>
#include <utility>

#ifdef _WIN32
// The node kinds are the system's own there, with the same values; its COM headers declare them
// as well, so a second declaration would clash.
#include <msxml.h>
#else
enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12
};
#endif  // _WIN32

// A shared handle that throws _com_error(E_POINTER) when used while null.
template <typename T>
class XmlPtr {
public:
  XmlPtr() = default;
  XmlPtr(std::nullptr_t) {}
  explicit XmlPtr(std::shared_ptr<T> object) : m_object(std::move(object)) {}

  T* operator->() const { return &**this; }
  T& operator*() const {
    if (!m_object)
      throw Platform::ComError(E_POINTER);
    return *m_object;
  }
  explicit operator bool() const { return m_object != nullptr; }
  bool operator==(std::nullptr_t) const { return m_object == nullptr; }
  bool operator!=(std::nullptr_t) const { return m_object != nullptr; }
  void Release() { m_object.reset(); }
  T* GetInterfacePtr() const { return m_object.get(); }

private:
  std::shared_ptr<T> m_object;
};

class XmlNode;
class XmlNodeList;
class XmlDocument;
typedef XmlPtr<XmlNode> XmlNodePtr;
typedef XmlPtr<XmlNodeList> XmlNodeListPtr;
typedef XmlPtr<XmlDocument> XmlDocumentPtr;

class PLATFORM_API XmlNode {
public:
  virtual ~XmlNode() = default;

  // Elements and attributes: the qualified name, prefix included. Others: "#text",
  // "#cdata-section", "#comment", the target of a processing instruction, the document type's name.
  virtual CString GetNodeName() const = 0;
  virtual DOMNodeType GetNodeType() const = 0;
  // Null when there is none. Attributes have no siblings.
  virtual XmlNodePtr GetFirstChild() const = 0;
  virtual XmlNodePtr GetNextSibling() const = 0;
  // The text of a text, CDATA, comment or attribute node, the data of a processing instruction;
  // empty for elements and the other kinds.
  virtual CString GetNodeValue() const = 0;
  // The text interface: true for text and CDATA nodes.
  virtual bool IsTextNode() const = 0;

  // Element interface (_com_error E_NOINTERFACE on other nodes).
  // The attribute with exactly this qualified name, or null when the element has none; a present
  // attribute with an empty value is a node with an empty value. Namespace declarations (xmlns,
  // xmlns:p) count as attributes.
  virtual XmlNodePtr GetAttributeNode(const CString& name) const = 0;
  // Every descendant element (this element excluded) whose qualified name equals tag exactly,
  // "*" for all, in document order.
  virtual XmlNodeListPtr GetElementsByTagName(const CString& tag) const = 0;
};

class PLATFORM_API XmlNodeList {
public:
  virtual ~XmlNodeList() = default;
  virtual long GetLength() const = 0;
  // Null for an index outside 0..GetLength()-1.
  virtual XmlNodePtr GetItem(long index) const = 0;
};

// Why the last Load failed. Line and column count from 1; 0 when the failure has no position
// (the file could not be read, for instance).
struct XmlParseError {
  CString reason;
  CString url;
  long line = 0;
  long linepos = 0;
  // When a limit of the loader refused the document: which, and the limit's value.
  XmlLimit limit = XmlLimit::None;
  long long limitValue = 0;
};

class PLATFORM_API XmlDocument {
public:
  static constexpr long MaxFileSize = 16L * 1024 * 1024;

  virtual ~XmlDocument() = default;

  // Reads and parses the file synchronously; a relative path is resolved against the current
  // directory. False when the file is missing, unreadable, too large, not well-formed or not
  // valid against its declared document type; the document then has no document element.
  virtual bool Load(const CString& path) = 0;
  // Null when the last Load failed or none was made.
  virtual XmlNodePtr GetDocumentElement() const = 0;
  // Empty reason after a successful Load.
  virtual XmlParseError GetParseError() const = 0;
};

// Creates an empty document object. CO_E_NOTINITIALIZED (and a null out) when the calling thread
// has entered no apartment (CoInitializeEx), E_OUTOFMEMORY when memory runs out.
// Any thread inside an apartment.
PLATFORM_API HRESULT CreateXmlDocument(XmlDocumentPtr& out);
