// Windows backend: the document object model of Xml.h over the trees of MsxmlDocument. May
// contain: the Xml.h classes and CreateXmlDocument; everything about MSXML is in MsxmlDocument.

#include "Platform/Xml.h"

#include "MsxmlDocument.win32.h"
#include "NodeList.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

using Platform::Detail::kMsxmlNoNode;
using Platform::Detail::MsxmlError;
using Platform::Detail::MsxmlNode;
using Platform::Detail::MsxmlTree;
typedef std::shared_ptr<const MsxmlTree> TreeRef;

static_assert(Platform::Detail::kMsxmlMaxFileSize == XmlDocument::MaxFileSize, "one file size cap");
static_assert(Platform::Detail::kMsxmlElement == NODE_ELEMENT && Platform::Detail::kMsxmlAttribute == NODE_ATTRIBUTE &&
                  Platform::Detail::kMsxmlText == NODE_TEXT && Platform::Detail::kMsxmlCData == NODE_CDATA_SECTION &&
                  Platform::Detail::kMsxmlProcessingInstruction == NODE_PROCESSING_INSTRUCTION &&
                  Platform::Detail::kMsxmlComment == NODE_COMMENT && Platform::Detail::kMsxmlDocument == NODE_DOCUMENT &&
                  Platform::Detail::kMsxmlDocumentType == NODE_DOCUMENT_TYPE,
              "node kinds carry the DOM values");

XmlNodePtr MakeNode(const TreeRef& tree, std::size_t index);

typedef Platform::Detail::NodeList<TreeRef, std::size_t, &MakeNode> FoundNodes;

class Node final : public XmlNode {
public:
  Node(TreeRef tree, std::size_t index) : m_tree(std::move(tree)), m_index(index) {}

  CString GetNodeName() const override { return CString(Self().name); }
  DOMNodeType GetNodeType() const override { return static_cast<DOMNodeType>(Self().kind); }
  XmlNodePtr GetFirstChild() const override { return MakeNode(m_tree, Self().firstChild); }
  XmlNodePtr GetNextSibling() const override {
    return IsAttribute() ? nullptr : MakeNode(m_tree, Self().next);  // next links an attribute to the next one
  }
  CString GetNodeValue() const override { return CString(Self().value); }
  bool IsTextNode() const override { return Self().kind == NODE_TEXT || Self().kind == NODE_CDATA_SECTION; }

  XmlNodePtr GetAttributeNode(const CString& name) const override {
    RequireElement();
    return MakeNode(m_tree, m_tree->Attribute(m_index, std::wstring(name.GetString(), name.GetLength())));
  }
  XmlNodeListPtr GetElementsByTagName(const CString& tag) const override {
    RequireElement();
    return XmlNodeListPtr(std::make_shared<FoundNodes>(
        m_tree, m_tree->ElementsByTagName(m_index, std::wstring(tag.GetString(), tag.GetLength()))));
  }

private:
  const MsxmlNode& Self() const { return m_tree->nodes[m_index]; }
  bool IsAttribute() const { return Self().kind == NODE_ATTRIBUTE; }
  void RequireElement() const {
    if (Self().kind != NODE_ELEMENT)
      throw Platform::ComError(E_NOINTERFACE);
  }

  TreeRef m_tree;
  std::size_t m_index;
};

XmlNodePtr MakeNode(const TreeRef& tree, std::size_t index) {
  if (index == kMsxmlNoNode)
    return nullptr;
  return XmlNodePtr(std::make_shared<Node>(tree, index));
}

class Document final : public XmlDocument {
public:
  bool Load(const CString& path) override {
    m_tree.reset();
    m_error = XmlParseError();
    MsxmlError error;
    try {
      m_tree = Platform::Detail::MsxmlLoad(std::wstring(path.GetString(), path.GetLength()), error);
    } catch (const std::bad_alloc&) {
      throw Platform::ComError(E_OUTOFMEMORY);
    }
    if (m_tree)
      return true;
    m_error.reason = CString(error.reason);
    m_error.url = CString(error.url);
    m_error.line = error.line;
    m_error.linepos = error.column;
    m_error.limit = error.limit;
    m_error.limitValue = error.limitValue;
    return false;
  }
  XmlNodePtr GetDocumentElement() const override { return m_tree ? MakeNode(m_tree, m_tree->documentElement) : nullptr; }
  XmlParseError GetParseError() const override { return m_error; }

private:
  TreeRef m_tree;
  XmlParseError m_error;
};

}  // namespace

HRESULT CreateXmlDocument(XmlDocumentPtr& out) {
  out.Release();
  const HRESULT hr = Platform::Detail::MsxmlCheckParser();
  if (FAILED(hr))
    return hr;
  try {
    out = XmlDocumentPtr(std::make_shared<Document>());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
