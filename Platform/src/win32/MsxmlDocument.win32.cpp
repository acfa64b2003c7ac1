// Windows backend: XML documents over MSXML 3.0. May contain: the DOMDocument30 calls and the
// copy into MsxmlTree. No Platform header: see MsxmlDocument.win32.h. The check before parsing is the
// portable one (XmlCheck.h), with other files refused.
//
// MSXML 3.0 has no hook through which a load could admit external resources one by one, so
// nothing external is ever resolved, and a document that needs an external document type or
// entity is refused with that reason rather than loaded without it. Nor does it bound entity
// expansion in every version; the check computes the sizes from the declarations.

#include "MsxmlDocument.win32.h"
#include "XmlCheck.h"

#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Platform::Detail {
namespace {

// Not in mingw-w64's libuuid.
const CLSID kDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const IID kDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

template <typename T>
class ComPtr {
public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }
  ~ComPtr() { Reset(); }

  T** Out() {
    Reset();
    return &m_p;
  }
  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  void Reset() {
    if (m_p)
      m_p->Release();
    m_p = nullptr;
  }

private:
  T* m_p = nullptr;
};

class Bstr {
public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : m_b(SysAllocString(text)) {
    if (!m_b)
      throw std::bad_alloc();
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(m_b); }
  BSTR* Out() {
    SysFreeString(m_b);
    m_b = nullptr;
    return &m_b;
  }
  BSTR Get() const { return m_b; }
  std::wstring Text() const { return m_b ? std::wstring(m_b, SysStringLen(m_b)) : std::wstring(); }

private:
  BSTR m_b = nullptr;
};

std::wstring Hex(HRESULT hr) {
  wchar_t text[16];
  std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(hr));
  return text;
}

std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  return text;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty())
    return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
  return wide;
}

std::wstring TrimEnd(std::wstring text) {
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return text;
}

// ---------------------------------------------------------------------------------------------
// Reading the file.

bool FullPath(const std::wstring& path, std::wstring& full) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return false;
  full.assign(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
  if (length == 0 || length >= size)
    return false;
  full.resize(length);
  return true;
}

class FileHandle {
public:
  explicit FileHandle(HANDLE h) : m_h(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (m_h != INVALID_HANDLE_VALUE)
      CloseHandle(m_h);
  }
  HANDLE Get() const { return m_h; }

private:
  HANDLE m_h;
};

std::wstring TooLarge(const std::wstring& path) {
  return path + L" is larger than " + std::to_wstring(kMsxmlMaxFileSize) + L" bytes";
}

// Reads a regular file of at most kMsxmlMaxFileSize bytes; on failure, why.
bool ReadCapped(const std::wstring& path, std::string& data, std::wstring& why) {
  // Backup semantics so that a folder opens and is refused as one, not as "access denied".
  FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) {
    why = L"Cannot open " + path + L": " + SystemText(GetLastError());
    return false;
  }
  // Pipes and devices are refused before any read, so none can stall the load. The attributes
  // alone: the whole file information also asks for the volume's, which under Wine takes most
  // of a small file's load.
  FILE_ATTRIBUTE_TAG_INFO info;
  if (GetFileType(file.Get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandleEx(file.Get(), FileAttributeTagInfo, &info, sizeof info) ||
      (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    why = path + L" is not a regular file";
    return false;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size)) {
    why = L"Cannot read the size of " + path + L": " + SystemText(GetLastError());
    return false;
  }
  if (size.QuadPart > kMsxmlMaxFileSize) {
    why = TooLarge(path);
    return false;
  }
  data.clear();
  data.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr)) {
      why = L"Cannot read " + path + L": " + SystemText(GetLastError());
      return false;
    }
    if (read == 0)
      return true;
    data.append(buffer, read);
    if (data.size() > static_cast<std::size_t>(kMsxmlMaxFileSize)) {  // grew while read
      why = TooLarge(path);
      return false;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The copy of a parsed document into an MsxmlTree.

bool OnlyWhiteSpace(const std::wstring& text) {
  return text.find_first_not_of(L" \t\n\r") == std::wstring::npos;
}

class TreeCopy {
public:
  explicit TreeCopy(MsxmlTree& tree) : m_tree(tree) {}

  // False with Reason() when the parser could not hand out a part of the tree.
  bool Run(IXMLDOMNode* document);
  const std::wstring& Reason() const { return m_reason; }

private:
  struct Child {
    ComPtr<IXMLDOMNode> node;
    DOMNodeType type;
  };
  struct Work {
    ComPtr<IXMLDOMNode> node;
    std::size_t index;
    bool preserve;
    int depth;
  };

  bool Fail(const std::wstring& what, HRESULT hr) {
    m_reason = L"The parser could not hand out " + what + L" (" + Hex(hr) + L")";
    return false;
  }
  std::size_t Add(int kind, std::wstring name, std::wstring value) {
    MsxmlNode node;
    node.kind = kind;
    node.name = std::move(name);
    node.value = std::move(value);
    m_tree.nodes.push_back(std::move(node));
    return m_tree.nodes.size() - 1;
  }
  bool Name(IXMLDOMNode* node, std::wstring& name) {
    Bstr text;
    const HRESULT hr = node->get_nodeName(text.Out());
    if (FAILED(hr))
      return Fail(L"a node's name", hr);
    name = text.Text();
    return true;
  }
  bool Value(IXMLDOMNode* node, std::wstring& value) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = node->get_nodeValue(&v);
    if (FAILED(hr))
      return Fail(L"a node's value", hr);
    value = v.vt == VT_BSTR && v.bstrVal ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : std::wstring();
    VariantClear(&v);
    return true;
  }
  bool Children(IXMLDOMNode* parent, std::vector<Child>& children);
  static void MarkupAttributes(IXMLDOMNode* element, std::vector<std::pair<std::wstring, std::wstring>>& out);
  bool Attributes(IXMLDOMNode* element, std::size_t index, const std::wstring& elementName, bool& preserve);
  bool CopyChildren(Work& work, std::vector<Work>& pending);

  MsxmlTree& m_tree;
  std::wstring m_reason;
};

// The children of parent in document order, with entity references replaced by their children.
// The lists are walked with nextNode: item(i) may walk from the start each time.
bool TreeCopy::Children(IXMLDOMNode* parent, std::vector<Child>& children) {
  struct Cursor {
    ComPtr<IXMLDOMNodeList> list;
    long length;
    long seen;
    std::wstring reference;  // the entity whose children these are, if any
  };
  std::vector<Cursor> cursors;
  auto enter = [&](IXMLDOMNode* node, std::wstring reference) {
    Cursor cursor{ComPtr<IXMLDOMNodeList>(), 0, 0, std::move(reference)};
    HRESULT hr = node->get_childNodes(cursor.list.Out());
    if (SUCCEEDED(hr) && !cursor.list)
      hr = E_POINTER;
    if (SUCCEEDED(hr))
      hr = cursor.list->get_length(&cursor.length);
    if (SUCCEEDED(hr))
      hr = cursor.list->reset();  // in case the parser hands out one list object per node
    if (FAILED(hr))
      return Fail(L"the children of a node", hr);
    cursors.push_back(std::move(cursor));
    return true;
  };
  if (!enter(parent, std::wstring()))
    return false;
  while (!cursors.empty()) {
    Cursor& cursor = cursors.back();
    Child child{ComPtr<IXMLDOMNode>(), NODE_INVALID};
    HRESULT hr = cursor.seen < cursor.length ? cursor.list->nextNode(child.node.Out()) : S_FALSE;
    if (hr == S_FALSE || (SUCCEEDED(hr) && !child.node)) {
      // A list that ends before its length would leave part of the text out.
      if (cursor.seen < cursor.length)
        return Fail(cursor.reference.empty() ? L"every child of a node"
                                             : L"the text of entity reference &" + cursor.reference + L";",
                    E_POINTER);
      cursors.pop_back();
      continue;
    }
    if (FAILED(hr))
      return Fail(L"a child node", hr);
    ++cursor.seen;
    hr = child.node->get_nodeType(&child.type);
    if (FAILED(hr))
      return Fail(L"a node's type", hr);
    if (child.type == NODE_ENTITY_REFERENCE) {
      std::wstring name;
      if (!Name(child.node.Get(), name))
        return false;
      if (cursors.size() > static_cast<std::size_t>(kXmlMaxDepth))
        return Fail(L"entity references nested this deep", E_FAIL);
      if (!enter(child.node.Get(), std::move(name)))  // cursor is invalid from here
        return false;
      continue;
    }
    children.push_back(std::move(child));
  }
  return true;
}

// The attributes in the markup of element alone (a shallow copy's text), names and values; empty
// when that text cannot be had.
void TreeCopy::MarkupAttributes(IXMLDOMNode* element, std::vector<std::pair<std::wstring, std::wstring>>& out) {
  out.clear();
  ComPtr<IXMLDOMNode> copy;
  Bstr xml;
  if (FAILED(element->cloneNode(VARIANT_FALSE, copy.Out())) || !copy || FAILED(copy->get_xml(xml.Out())))
    return;
  const std::wstring text = xml.Text();
  const auto space = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; };
  std::size_t p = text.find_first_of(L" \t\r\n/>", 1);
  while (p < text.size()) {
    while (p < text.size() && space(text[p]))
      ++p;
    const std::size_t equals = text.find(L'=', p);
    if (p >= text.size() || text[p] == L'/' || text[p] == L'>' || equals == std::wstring::npos)
      return;
    std::wstring name = text.substr(p, equals - p);
    while (!name.empty() && space(name.back()))
      name.pop_back();
    p = text.find_first_of(L"\"'", equals);
    if (p == std::wstring::npos)
      return out.clear();
    const std::size_t close = text.find(text[p], p + 1);
    if (close == std::wstring::npos)
      return out.clear();
    std::wstring value;
    for (std::size_t q = p + 1; q < close; ++q) {
      static const std::pair<const wchar_t*, wchar_t> kEntities[] = {
          {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&amp;", L'&'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
      bool replaced = false;
      for (const auto& entity : kEntities) {
        const std::size_t n = std::wcslen(entity.first);
        if (text.compare(q, n, entity.first) == 0) {
          value += entity.second;
          q += n - 1;
          replaced = true;
          break;
        }
      }
      if (!replaced)
        value += text[q];
    }
    out.emplace_back(std::move(name), std::move(value));
    p = close + 1;
  }
}

bool TreeCopy::Attributes(IXMLDOMNode* element, std::size_t index, const std::wstring& elementName, bool& preserve) {
  ComPtr<IXMLDOMNamedNodeMap> map;
  long length = 0;
  HRESULT hr = element->get_attributes(map.Out());
  if (SUCCEEDED(hr) && map)
    hr = map->get_length(&length);
  if (FAILED(hr))
    return Fail(L"the attributes of <" + elementName + L">", hr);
  std::size_t last = kMsxmlNoNode;
  auto add = [&](std::wstring name, std::wstring value) {
    if (name == L"xml:space")
      preserve = value == L"preserve" ? true : value == L"default" ? false : preserve;
    const bool hasText = !value.empty();
    const std::size_t node = Add(kMsxmlAttribute, std::move(name), value);
    if (hasText)
      m_tree.nodes[node].firstChild = Add(kMsxmlText, L"#text", std::move(value));
    if (last == kMsxmlNoNode)
      m_tree.nodes[index].firstAttribute = node;
    else
      m_tree.nodes[last].next = node;
    last = node;
  };
  std::set<std::wstring> seen;
  long missing = 0, firstMissing = 0;
  HRESULT missingHr = S_OK;
  for (long i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> attribute;
    hr = map->get_item(i, attribute.Out());
    if (SUCCEEDED(hr) && !attribute)
      hr = E_POINTER;
    if (FAILED(hr)) {
      if (missing++ == 0) {
        firstMissing = i;
        missingHr = hr;
      }
      continue;
    }
    std::wstring name, value;
    if (!Name(attribute.Get(), name) || !Value(attribute.Get(), value))
      return false;
    seen.insert(name);
    add(std::move(name), std::move(value));
  }
  if (missing == 0)
    return true;
  // Some MSXML 3.0 builds (Wine's) cannot hand out every namespace declaration as an item; the
  // element's own markup names them. Any other missing attribute fails the copy.
  std::vector<std::pair<std::wstring, std::wstring>> markup, declarations;
  MarkupAttributes(element, markup);
  for (auto& attribute : markup) {
    const std::wstring& name = attribute.first;
    if ((name == L"xmlns" || name.compare(0, 6, L"xmlns:") == 0) && seen.count(name) == 0)
      declarations.push_back(std::move(attribute));
  }
  if (markup.size() != static_cast<std::size_t>(length) || declarations.size() != static_cast<std::size_t>(missing))
    return Fail(L"attribute " + std::to_wstring(firstMissing + 1) + L" of <" + elementName + L">", missingHr);
  for (auto& declaration : declarations)
    add(std::move(declaration.first), std::move(declaration.second));
  return true;
}

bool TreeCopy::CopyChildren(Work& work, std::vector<Work>& pending) {
  std::vector<Child> children;
  if (!Children(work.node.Get(), children))
    return false;
  const bool atDocument = work.index == 0;
  std::size_t last = kMsxmlNoNode;
  auto link = [&](std::size_t node) {
    if (last == kMsxmlNoNode)
      m_tree.nodes[work.index].firstChild = node;
    else
      m_tree.nodes[last].next = node;
    last = node;
  };
  // Adjacent text (split by entity references) becomes one node, then the white-space rule applies.
  std::wstring text;
  bool haveText = false;
  auto flush = [&] {
    if (haveText && (work.preserve || !OnlyWhiteSpace(text)))
      link(Add(kMsxmlText, L"#text", std::move(text)));
    text.clear();
    haveText = false;
  };
  for (Child& child : children) {
    std::wstring name, value;
    switch (child.type) {
      case NODE_TEXT:
        if (!Value(child.node.Get(), value))
          return false;
        text += value;
        haveText = true;
        break;
      case NODE_CDATA_SECTION:
      case NODE_COMMENT:
      case NODE_PROCESSING_INSTRUCTION:
        if (!Name(child.node.Get(), name) || !Value(child.node.Get(), value))
          return false;
        flush();
        if (atDocument && child.type == NODE_PROCESSING_INSTRUCTION && name == L"xml")
          break;  // the XML declaration is no node
        link(Add(child.type, std::move(name), std::move(value)));
        break;
      case NODE_DOCUMENT_TYPE:
        if (!Name(child.node.Get(), name))
          return false;
        flush();
        link(Add(kMsxmlDocumentType, std::move(name), std::wstring()));
        break;
      case NODE_ELEMENT: {
        if (!Name(child.node.Get(), name))
          return false;
        flush();
        if (work.depth + 1 > kXmlMaxDepth) {
          m_reason = L"Elements are nested more than " + std::to_wstring(kXmlMaxDepth) + L" deep";
          return false;
        }
        const std::size_t node = Add(kMsxmlElement, name, std::wstring());
        link(node);
        if (atDocument && m_tree.documentElement == kMsxmlNoNode)
          m_tree.documentElement = node;
        bool preserve = work.preserve;
        if (!Attributes(child.node.Get(), node, name, preserve))
          return false;
        pending.push_back(Work{std::move(child.node), node, preserve, work.depth + 1});
        break;
      }
      default:  // no other kind is a child in a parsed document
        break;
    }
  }
  flush();
  return true;
}

bool TreeCopy::Run(IXMLDOMNode* document) {
  m_tree.nodes.clear();
  m_tree.documentElement = kMsxmlNoNode;
  Add(kMsxmlDocument, L"#document", std::wstring());
  std::vector<Work> pending;
  document->AddRef();
  Work root{ComPtr<IXMLDOMNode>(), 0, false, 0};
  *root.node.Out() = document;
  pending.push_back(std::move(root));
  while (!pending.empty()) {
    Work work = std::move(pending.back());
    pending.pop_back();
    if (!CopyChildren(work, pending))
      return false;
  }
  if (m_tree.documentElement == kMsxmlNoNode) {
    m_reason = L"The document has no document element";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loading.

void SetOptional(IXMLDOMDocument2* document, const wchar_t* name, VARIANT value) {
  Bstr property(name);
  document->setProperty(property.Get(), value);  // not every MSXML 3.0 knows every property
}

// The parser's class object, kept for the calling thread while it stays in its apartment: a
// document made through it costs nothing, while CoCreateInstance looks the class up each time
// (under Wine a walk through the registry, most of a small file's load). The thread's
// initialize spy lets it go before the thread leaves COM, since the parser's library may go
// with the apartment; the next load in a new apartment asks for it again.
class ParserClass final : public IInitializeSpy {
public:
  static HRESULT CreateDocument(ComPtr<IXMLDOMDocument2>& document) {
    thread_local ParserClass* spy = nullptr;
    if (spy == nullptr) {
      ParserClass* made = new (std::nothrow) ParserClass;
      ULARGE_INTEGER cookie;
      // The thread keeps its own reference for its whole life, so the object outlives whatever
      // COM does with its reference while the thread runs.
      if (made != nullptr && SUCCEEDED(CoRegisterInitializeSpy(made, &cookie)))
        spy = made;
      else if (made != nullptr)
        made->Release();
    }
    if (spy != nullptr && spy->m_factory == nullptr)
      CoGetClassObject(kDomDocument30, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                       reinterpret_cast<void**>(&spy->m_factory));
    if (spy == nullptr || spy->m_factory == nullptr)
      return CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2,
                              reinterpret_cast<void**>(document.Out()));
    return spy->m_factory->CreateInstance(nullptr, kDomDocument2, reinterpret_cast<void**>(document.Out()));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr)
      return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IInitializeSpy)) {
      *out = static_cast<IInitializeSpy*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) {
      Drop();
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD) override { return result; }
  HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD references) override {
    if (references <= 1)  // this call leaves the apartment
      Drop();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD) override { return S_OK; }

private:
  ParserClass() = default;
  ~ParserClass() = default;
  void Drop() {
    if (m_factory != nullptr)
      m_factory->Release();
    m_factory = nullptr;
  }

  ULONG m_references = 1;  // one thread's, so no atomics
  IClassFactory* m_factory = nullptr;
};

bool Parse(const std::string& data, bool hasDocumentType, ComPtr<IXMLDOMDocument2>& document, MsxmlError& error) {
  HRESULT hr = ParserClass::CreateDocument(document);
  if (FAILED(hr)) {
    error.reason = L"MSXML 3.0 is not available (" + Hex(hr) + L")";
    return false;
  }
  // Synchronous; nothing outside the bytes is read; validation exactly when a document type is
  // declared; all white space kept here, since the copy applies xml:space itself.
  if (FAILED(hr = document->put_async(VARIANT_FALSE)) || FAILED(hr = document->put_resolveExternals(VARIANT_FALSE)) ||
      FAILED(hr = document->put_validateOnParse(hasDocumentType ? VARIANT_TRUE : VARIANT_FALSE)) ||
      FAILED(hr = document->put_preserveWhiteSpace(VARIANT_TRUE))) {
    error.reason = L"MSXML 3.0 refused the load settings (" + Hex(hr) + L")";
    return false;
  }
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = VARIANT_FALSE;
  SetOptional(document.Get(), L"ServerHTTPRequest", value);
  value.vt = VT_I4;
  value.lVal = kXmlMaxDepth;
  SetOptional(document.Get(), L"MaxElementDepth", value);

  // The bytes as they are, so that the parser honours the declared encoding.
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(data.size()));
  if (!bytes)
    throw std::bad_alloc();
  void* target = nullptr;
  hr = SafeArrayAccessData(bytes, &target);
  if (FAILED(hr)) {
    SafeArrayDestroy(bytes);
    error.reason = L"Cannot hand the document to MSXML 3.0 (" + Hex(hr) + L")";
    return false;
  }
  std::memcpy(target, data.data(), data.size());
  SafeArrayUnaccessData(bytes);
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_ARRAY | VT_UI1;
  source.parray = bytes;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  hr = document->load(source, &loaded);
  VariantClear(&source);
  if (SUCCEEDED(hr) && loaded == VARIANT_TRUE)
    return true;

  ComPtr<IXMLDOMParseError> parseError;
  long code = 0;
  if (SUCCEEDED(document->get_parseError(parseError.Out())) && parseError) {
    Bstr reason;
    parseError->get_errorCode(&code);
    parseError->get_reason(reason.Out());
    parseError->get_line(&error.line);
    parseError->get_linepos(&error.column);
    error.reason = TrimEnd(reason.Text());
  }
  if (error.reason.empty())
    error.reason = L"The document is not well-formed or not valid (" + Hex(code ? code : hr) + L")";
  return false;
}

}  // namespace

long MsxmlCheckApartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(CoGetApartmentType(&type, &qualifier)))
    return CO_E_NOTINITIALIZED;
  // A thread that never called CoInitializeEx is in the implicit multithreaded apartment as soon
  // as another thread has entered it; it has not entered one itself.
  if (type == APTTYPE_MTA && qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA)
    return CO_E_NOTINITIALIZED;
  return S_OK;
}

long MsxmlCheckParser() {
  const HRESULT hr = MsxmlCheckApartment();
  if (FAILED(hr))
    return hr;
  // Once the parser was made here it stays installed; asking again would make a document per
  // load that is never used (a registry walk under Wine each time).
  static std::atomic<bool> available{false};
  if (available.load())
    return S_OK;
  ComPtr<IXMLDOMDocument2> document;
  const HRESULT made = CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2,
                                        reinterpret_cast<void**>(document.Out()));
  if (SUCCEEDED(made))
    available.store(true);
  return made;
}

std::shared_ptr<const MsxmlTree> MsxmlLoad(const std::wstring& path, MsxmlError& error) {
  error = MsxmlError();
  if (path.empty() || path.find(L'\0') != std::wstring::npos) {
    error.reason = L"No file name given";
    return nullptr;
  }
  std::wstring full;
  if (!FullPath(path, full)) {
    error.url = path;
    error.reason = L"Cannot make a full path of " + path + L": " + SystemText(GetLastError());
    return nullptr;
  }
  error.url = full;
  if (FAILED(MsxmlCheckApartment())) {
    error.reason = L"The calling thread has entered no COM apartment";
    return nullptr;
  }

  std::string data;
  if (!ReadCapped(full, data, error.reason))
    return nullptr;
  const XmlCheckResult check = CheckXmlDocument(data, XmlExternalFiles::Refused);
  if (!check.admitted) {
    error.reason = Widen(check.reason);
    error.line = check.line;
    error.limit = check.limit;
    error.limitValue = check.limitValue;
    return nullptr;
  }

  ComPtr<IXMLDOMDocument2> document;
  if (!Parse(data, check.hasDocumentType, document, error))
    return nullptr;
  data = std::string();
  // The check and the parser must agree on the document type, or the check judged other text.
  ComPtr<IXMLDOMDocumentType> documentType;
  if (SUCCEEDED(document->get_doctype(documentType.Out())) && documentType && !check.hasDocumentType) {
    error.reason = L"The document type declaration could not be checked";
    return nullptr;
  }
  auto tree = std::make_shared<MsxmlTree>();
  ComPtr<IXMLDOMNode> root;
  HRESULT hr = document->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(root.Out()));
  if (FAILED(hr)) {
    error.reason = L"MSXML 3.0 gave no document node (" + Hex(hr) + L")";
    return nullptr;
  }
  TreeCopy copy(*tree);
  if (!copy.Run(root.Get())) {
    error.reason = copy.Reason();
    return nullptr;
  }
  error = MsxmlError();
  return tree;
}

std::size_t MsxmlTree::Attribute(std::size_t element, const std::wstring& name) const {
  for (std::size_t a = nodes[element].firstAttribute; a != kMsxmlNoNode; a = nodes[a].next) {
    if (nodes[a].name == name)
      return a;
  }
  return kMsxmlNoNode;
}

std::vector<std::size_t> MsxmlTree::ElementsByTagName(std::size_t element, const std::wstring& tag) const {
  const bool all = tag == L"*";
  std::vector<std::size_t> found;
  std::vector<std::size_t> resume;  // where to continue once a subtree is done
  std::size_t node = nodes[element].firstChild;
  for (;;) {
    while (node != kMsxmlNoNode) {
      const MsxmlNode& n = nodes[node];
      if (n.kind == kMsxmlElement) {
        if (all || n.name == tag)
          found.push_back(node);
        if (n.firstChild != kMsxmlNoNode) {
          resume.push_back(n.next);
          node = n.firstChild;
          continue;
        }
      }
      node = n.next;
    }
    if (resume.empty())
      return found;
    node = resume.back();
    resume.pop_back();
  }
}

}  // namespace Platform::Detail
