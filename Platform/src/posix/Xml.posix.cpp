// POSIX backend: XML documents over libxml2. May contain: the document object model of Xml.h
// and its entity loader.
//
// The parse runs from memory on a file read here (so the size cap holds and nothing is
// decompressed), after the portable check (XmlCheck.h) with other files left to the entity
// loader, which runs the check's encoding rules on each file it admits; a process-wide external entity loader admits only local files inside the
// folder of the document being loaded on the calling thread.

#include "OsPath.posix.h"
#include "Platform/Xml.h"

#include "Apartment.posix.h"
#include "NodeList.h"
#include "XmlCheck.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/uri.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// The tree of one successful load, shared by the document object and every node taken from it.

struct FreeDoc {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
typedef std::unique_ptr<xmlDoc, FreeDoc> DocOwner;

struct Tree {
  explicit Tree(DocOwner d) : owner(std::move(d)), doc(owner.get()) {}
  DocOwner owner;
  xmlDocPtr doc;
};
typedef std::shared_ptr<const Tree> TreeRef;

CString FromXml(const xmlChar* text) {
  return text ? CString::FromUtf8(reinterpret_cast<const char*>(text)) : CString();
}

std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
  std::string result;
  if (prefix && *prefix) {
    result = reinterpret_cast<const char*>(prefix);
    result += ':';
  }
  if (name)
    result += reinterpret_cast<const char*>(name);
  return result;
}

std::string QualifiedName(xmlNodePtr node) {
  const xmlNs* ns = node->type == XML_ATTRIBUTE_NODE ? reinterpret_cast<xmlAttrPtr>(node)->ns : node->ns;
  return QualifiedName(ns ? ns->prefix : nullptr, node->name);
}

bool IsElement(xmlNodePtr node) { return node->type == XML_ELEMENT_NODE; }

DOMNodeType TypeOf(xmlElementType type) {
  switch (type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
  }
}

// Nodes of the tree that the object model shows; declarations inside a document type are not.
bool Visible(xmlNodePtr node) { return TypeOf(node->type) != NODE_INVALID; }

XmlNodePtr MakeNode(const TreeRef& tree, xmlNodePtr node);

// ---------------------------------------------------------------------------------------------

typedef Platform::Detail::NodeList<TreeRef, xmlNodePtr, &MakeNode> FoundNodes;

class Node final : public XmlNode {
public:
  Node(TreeRef tree, xmlNodePtr node) : m_tree(std::move(tree)), m_node(node) {}

  CString GetNodeName() const override {
    switch (m_node->type) {
      case XML_ELEMENT_NODE:
      case XML_ATTRIBUTE_NODE: return CString::FromUtf8(QualifiedName(m_node));
      case XML_TEXT_NODE: return L"#text";
      case XML_CDATA_SECTION_NODE: return L"#cdata-section";
      case XML_COMMENT_NODE: return L"#comment";
      case XML_DOCUMENT_NODE: return L"#document";
      case XML_DOCUMENT_FRAG_NODE: return L"#document-fragment";
      default: return FromXml(m_node->name);
    }
  }

  DOMNodeType GetNodeType() const override { return TypeOf(m_node->type); }

  XmlNodePtr GetFirstChild() const override {
    switch (m_node->type) {
      case XML_ELEMENT_NODE:
      case XML_ATTRIBUTE_NODE:
      case XML_DOCUMENT_NODE: return FirstVisible(m_node->children);
      default: return nullptr;  // an entity reference's or a document type's children are declarations
    }
  }

  XmlNodePtr GetNextSibling() const override {
    if (m_node->type == XML_ATTRIBUTE_NODE)
      return nullptr;
    return FirstVisible(m_node->next);
  }

  CString GetNodeValue() const override {
    switch (m_node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE: return FromXml(m_node->content);
      case XML_ATTRIBUTE_NODE: {
        xmlChar* value = xmlNodeListGetString(m_node->doc, m_node->children, 1);
        CString result = value ? FromXml(value) : CString();
        xmlFree(value);
        return result;
      }
      default: return CString();
    }
  }

  bool IsTextNode() const override {
    return m_node->type == XML_TEXT_NODE || m_node->type == XML_CDATA_SECTION_NODE;
  }

  XmlNodePtr GetAttributeNode(const CString& name) const override;
  XmlNodeListPtr GetElementsByTagName(const CString& tag) const override;

private:
  XmlNodePtr FirstVisible(xmlNodePtr node) const {
    while (node && !Visible(node))
      node = node->next;
    return node ? MakeNode(m_tree, node) : nullptr;
  }
  void RequireElement() const {
    if (!IsElement(m_node))
      throw Platform::ComError(E_NOINTERFACE);
  }

  TreeRef m_tree;
  xmlNodePtr m_node;
};

// A namespace declaration seen as the attribute that declared it.
class NamespaceAttribute final : public XmlNode {
public:
  NamespaceAttribute(TreeRef tree, xmlNsPtr ns) : m_tree(std::move(tree)), m_ns(ns) {}
  CString GetNodeName() const override {
    return CString::FromUtf8(m_ns->prefix ? QualifiedName(BAD_CAST "xmlns", m_ns->prefix) : std::string("xmlns"));
  }
  DOMNodeType GetNodeType() const override { return NODE_ATTRIBUTE; }
  XmlNodePtr GetFirstChild() const override { return nullptr; }
  XmlNodePtr GetNextSibling() const override { return nullptr; }
  CString GetNodeValue() const override { return FromXml(m_ns->href); }
  bool IsTextNode() const override { return false; }
  XmlNodePtr GetAttributeNode(const CString&) const override { throw Platform::ComError(E_NOINTERFACE); }
  XmlNodeListPtr GetElementsByTagName(const CString&) const override { throw Platform::ComError(E_NOINTERFACE); }

private:
  TreeRef m_tree;
  xmlNsPtr m_ns;
};

XmlNodePtr MakeNode(const TreeRef& tree, xmlNodePtr node) {
  return XmlNodePtr(std::make_shared<Node>(tree, node));
}

XmlNodePtr Node::GetAttributeNode(const CString& name) const {
  RequireElement();
  const std::string wanted = name.ToUtf8();
  for (xmlAttrPtr attr = m_node->properties; attr; attr = attr->next) {
    if (QualifiedName(reinterpret_cast<xmlNodePtr>(attr)) == wanted)
      return MakeNode(m_tree, reinterpret_cast<xmlNodePtr>(attr));
  }
  for (xmlNsPtr ns = m_node->nsDef; ns; ns = ns->next) {
    const std::string declared = ns->prefix ? QualifiedName(BAD_CAST "xmlns", ns->prefix) : std::string("xmlns");
    if (declared == wanted)
      return XmlNodePtr(std::make_shared<NamespaceAttribute>(m_tree, ns));
  }
  return nullptr;
}

XmlNodeListPtr Node::GetElementsByTagName(const CString& tag) const {
  RequireElement();
  const std::string wanted = tag.ToUtf8();
  const bool all = wanted == "*";
  std::vector<xmlNodePtr> found;
  // Pre-order walk below m_node without recursion; only elements have element descendants.
  xmlNodePtr node = m_node->children;
  while (node) {
    if (IsElement(node)) {
      if (all || QualifiedName(node) == wanted)
        found.push_back(node);
      if (node->children) {
        node = node->children;
        continue;
      }
    }
    while (node && !node->next) {
      node = node->parent;
      if (node == m_node)
        node = nullptr;
    }
    if (node)
      node = node->next;
  }
  return XmlNodeListPtr(std::make_shared<FoundNodes>(m_tree, std::move(found)));
}

// ---------------------------------------------------------------------------------------------
// Loading.

std::string ErrnoText(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);  // the GNU variant returns the text
}

// Reads a regular file of at most limit bytes into data; on failure, why into reason.
bool ReadCapped(const std::string& path, std::string& data, std::string& reason) {
  // Non-blocking so that a FIFO named like a document cannot stall the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    reason = "Cannot open " + path + ": " + ErrnoText(errno);
    return false;
  }
  struct stat st;
  bool ok = true;
  if (::fstat(fd, &st) != 0) {
    reason = "Cannot read the status of " + path + ": " + ErrnoText(errno);
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    reason = path + " is not a regular file";
    ok = false;
  } else if (st.st_size > XmlDocument::MaxFileSize) {
    reason = path + " is larger than " + std::to_string(XmlDocument::MaxFileSize) + " bytes";
    ok = false;
  }
  if (ok) {
    data.clear();
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        reason = "Cannot read " + path + ": " + ErrnoText(errno);
        ok = false;
        break;
      }
      if (n == 0)
        break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (data.size() > static_cast<std::size_t>(XmlDocument::MaxFileSize)) {  // grew while read
        reason = path + " is larger than " + std::to_string(XmlDocument::MaxFileSize) + " bytes";
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

bool RealPath(const std::string& path, std::string& out) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved)
    return false;
  out = resolved;
  ::free(resolved);
  return true;
}

std::string Unescape(const std::string& text) {
  char* plain = xmlURIUnescapeString(text.c_str(), 0, nullptr);
  std::string result = plain ? plain : "";
  xmlFree(plain);
  return result;
}

bool HasParentSegment(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    if (path.compare(start, end - start, "..") == 0)
      return true;
    start = end + 1;
  }
  return false;
}

struct ErrorRecord {
  std::string message;
  std::string file;
  long line = 0;
  long column = 0;
};

// What one Load on this thread collects; the entity loader and the error handlers find it here.
struct LoadState {
  std::string folder;  // the document's folder, resolved, without a trailing '/'
  std::vector<ErrorRecord> errors;
  std::string generic;   // unstructured messages, used only when no error says more
  bool refused = false;  // an external resource was asked for and not admitted
  bool entityLoop = false;  // the parser said its references loop: its limit on expansion
};

thread_local LoadState* t_load = nullptr;

void AddError(LoadState& state, std::string message, std::string file = std::string(), long line = 0,
              long column = 0) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  if (state.errors.size() < 100)  // the first ones say why; a broken file may produce thousands
    state.errors.push_back(ErrorRecord{std::move(message), std::move(file), line, column});
}

// Resolves an external identifier to a file inside the document's folder. Returns why it is
// refused, or an empty text when file is admitted.
std::string Admit(const LoadState& state, const char* url, std::string& file) {
  static const std::string outside = "it is outside the document's folder";
  std::string path = url;
  if (path.compare(0, 7, "file://") == 0) {
    path.erase(0, 7);
    if (path.compare(0, 9, "localhost") == 0)
      path.erase(0, 9);
    if (path.empty() || path[0] != '/')
      return "it names another host";
    path = Unescape(path);
  } else {
    const std::size_t colon = path.find(':');
    if (colon != std::string::npos && path.find('/') > colon)
      return "network and other URL schemes are not read";
  }
  if (path.empty())
    return "it is empty";
  if (path[0] != '/')
    path = state.folder + "/" + path;
  if (HasParentSegment(path))
    return outside;
  std::string resolved;
  if (!RealPath(path, resolved)) {
    // A base URL with characters the parser escapes gives an escaped path.
    if (path.find('%') == std::string::npos || !RealPath(Unescape(path), resolved))
      return "it does not exist";
  }
  if (resolved.compare(0, state.folder.size() + 1, state.folder + "/") != 0)
    return outside;
  file = resolved;
  return std::string();
}

xmlParserInputPtr LoadEntity(LoadState& state, const char* url, xmlParserCtxtPtr ctxt) {
  std::string file;
  const std::string refusal = Admit(state, url, file);
  // Where the reference stands, for the error text.
  const long line = ctxt && ctxt->input ? ctxt->input->line : 0;
  const std::string where = ctxt && ctxt->input && ctxt->input->filename ? ctxt->input->filename : "";
  if (!refusal.empty()) {
    state.refused = true;
    AddError(state, std::string("External resource ") + url + " not read: " + refusal, where, line);
    return nullptr;
  }
  std::string data, reason;
  if (!ReadCapped(file, data, reason)) {
    state.refused = true;
    AddError(state, reason, where, line);
    return nullptr;
  }
  const Platform::Detail::XmlCheckResult check = Platform::Detail::CheckXmlExternalFile(data);
  if (!check.admitted) {
    state.refused = true;
    AddError(state, "External resource " + file + " not read: " + check.reason, where, line);
    return nullptr;
  }
  xmlParserInputBufferPtr buffer =
      xmlParserInputBufferCreateMem(data.data(), static_cast<int>(data.size()), XML_CHAR_ENCODING_NONE);
  if (!buffer)
    return nullptr;
  xmlParserInputPtr input = xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) {
    xmlFreeParserInputBuffer(buffer);
    return nullptr;
  }
  input->filename = reinterpret_cast<const char*>(xmlStrdup(BAD_CAST file.c_str()));
  return input;
}

// Installed for the whole process. Deny by default: only a Load running on this thread reads
// external resources, and only the ones it admits.
xmlParserInputPtr EntityLoader(const char* url, const char* /*id*/, xmlParserCtxtPtr ctxt) {
  LoadState* state = t_load;
  if (!state || !url)
    return nullptr;
  try {
    return LoadEntity(*state, url, ctxt);
  } catch (...) {  // nothing may unwind through the parser
    state->refused = true;
    return nullptr;
  }
}

void StructuredError(void* context, xmlErrorPtr error) {
  LoadState* state = static_cast<LoadState*>(context);
  if (!state || !error || error->level < XML_ERR_ERROR)
    return;  // warnings do not fail a load and are not kept
  // The check refuses an entity that refers to itself, so past it this is the parser's limit on
  // what references may add for the document's size.
  if (error->code == XML_ERR_ENTITY_LOOP)
    state->entityLoop = true;
  try {
    AddError(*state, error->message ? error->message : "Unknown parser error", error->file ? error->file : "",
             error->line, error->int2);
  } catch (...) {
  }
}

// The parser context's own handler; its context argument is the parser context itself.
void ParserError(void* /*ctxt*/, xmlErrorPtr error) { StructuredError(t_load, error); }

// Messages that libxml2 writes without structure (a few code paths still do), in pieces.
void GenericError(void* context, const char* format, ...) {
  LoadState* state = static_cast<LoadState*>(context);
  if (!state || state->generic.size() > 1000)
    return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  try {
    state->generic += text;
  } catch (...) {
  }
}

void InitializeLibrary() {
  static std::once_flag once;
  // Never undone by xmlCleanupParser: other threads and plug-ins may still be parsing.
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(EntityLoader);
  });
}

// Makes this thread's error output and entity loading go to one LoadState for one Load.
class LoadScope {
public:
  explicit LoadScope(LoadState& state)
      : m_previousLoad(t_load),
        m_structured(xmlStructuredError),
        m_structuredContext(xmlStructuredErrorContext),
        m_generic(xmlGenericError),
        m_genericContext(xmlGenericErrorContext) {
    t_load = &state;
    xmlSetStructuredErrorFunc(&state, StructuredError);
    xmlSetGenericErrorFunc(&state, GenericError);
  }
  ~LoadScope() {
    xmlSetGenericErrorFunc(m_genericContext, m_generic);
    xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    t_load = m_previousLoad;
  }
  LoadScope(const LoadScope&) = delete;
  LoadScope& operator=(const LoadScope&) = delete;

private:
  LoadState* m_previousLoad;
  xmlStructuredErrorFunc m_structured;
  void* m_structuredContext;
  xmlGenericErrorFunc m_generic;
  void* m_genericContext;
};

bool OnlyWhiteSpace(const xmlChar* text) {
  if (!text)
    return true;
  for (; *text; ++text) {
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
      return false;
  }
  return true;
}

// Drops text nodes of white space only, unless xml:space="preserve" holds for them (set on their
// element or inherited from an ancestor, and not reset by xml:space="default" in between).
void DropWhiteSpaceText(xmlDocPtr doc) {
  std::vector<xmlNodePtr> drop;
  xmlNodePtr node = doc->children;
  while (node) {
    if (node->type == XML_TEXT_NODE && OnlyWhiteSpace(node->content) &&
        !(node->parent && xmlNodeGetSpacePreserve(node->parent) == 1))
      drop.push_back(node);
    if (IsElement(node) && node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next)
      node = node->parent == reinterpret_cast<xmlNodePtr>(doc) ? nullptr : node->parent;
    if (node)
      node = node->next;
  }
  for (xmlNodePtr text : drop) {
    xmlUnlinkNode(text);
    xmlFreeNode(text);
  }
}

bool DeclaresDocumentType(xmlDocPtr doc) { return doc->intSubset != nullptr || doc->extSubset != nullptr; }

class Document final : public XmlDocument {
public:
  bool Load(const CString& path) override;
  XmlNodePtr GetDocumentElement() const override {
    if (!m_tree)
      return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(m_tree->doc);
    return root ? MakeNode(m_tree, root) : nullptr;
  }
  XmlParseError GetParseError() const override { return m_error; }

private:
  bool LoadFile(const CString& path);
  bool Fail(const ErrorRecord& record, const std::string& url);
  bool Fail(const Platform::Detail::XmlCheckResult& refusal, const std::string& url);

  TreeRef m_tree;
  XmlParseError m_error;
};

bool Document::Fail(const ErrorRecord& record, const std::string& url) {
  m_error.reason = CString::FromUtf8(record.message);
  m_error.url = CString::FromUtf8(record.file.empty() ? url : record.file);
  m_error.line = record.line;
  m_error.linepos = record.column;
  return false;
}

bool Document::Fail(const Platform::Detail::XmlCheckResult& refusal, const std::string& url) {
  Fail(ErrorRecord{refusal.reason, "", refusal.line, 0}, url);
  m_error.limit = refusal.limit;
  m_error.limitValue = refusal.limitValue;
  return false;
}

bool Document::Load(const CString& path) {
  try {
    return LoadFile(path);
  } catch (const std::bad_alloc&) {
    m_tree.reset();
    throw Platform::ComError(E_OUTOFMEMORY);
  }
}

bool Document::LoadFile(const CString& path) {
  InitializeLibrary();
  m_tree.reset();
  m_error = XmlParseError();

  std::string file = Platform::Detail::ToOsPath(path);
  if (file.empty() || file.find('\0') != std::string::npos)
    return Fail(ErrorRecord{"No file name given", "", 0, 0}, file);
  if (file[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
      return Fail(ErrorRecord{"Cannot determine the current directory: " + ErrnoText(errno), "", 0, 0}, file);
    file = std::string(cwd) + "/" + file;
    ::free(cwd);
  }

  std::string data, reason;
  if (!ReadCapped(file, data, reason))
    return Fail(ErrorRecord{reason, "", 0, 0}, file);
  // The same rules as on every system, and the framework's words where it sees the cause.
  const Platform::Detail::XmlCheckResult check =
      Platform::Detail::CheckXmlDocument(data, Platform::Detail::XmlExternalFiles::LeftToTheLoader);
  if (!check.admitted)
    return Fail(check, file);

  // The folder that external entities may come from, and a base URL inside it.
  const std::size_t slash = file.rfind('/');
  LoadState state;
  if (!RealPath(slash == 0 ? std::string("/") : file.substr(0, slash), state.folder))
    return Fail(ErrorRecord{"Cannot resolve the folder of " + file + ": " + ErrnoText(errno), "", 0, 0}, file);
  if (state.folder == "/")
    state.folder.clear();  // so that folder + "/" is the prefix of every admitted file
  const std::string base = state.folder + file.substr(slash);

  LoadScope scope(state);
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), xmlFreeParserCtxt);
  if (!ctxt)
    throw std::bad_alloc();
  ctxt->sax->serror = ParserError;
  ctxt->sax->initialized = XML_SAX2_MAGIC;
  // Entities are expanded (within libxml2's amplification limits: no XML_PARSE_HUGE); external
  // subsets are read so that a declared document type can be enforced; CDATA stays CDATA.
  const int options = XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_BIG_LINES;
  DocOwner doc(xmlCtxtReadMemory(ctxt.get(), data.data(), static_cast<int>(data.size()), base.c_str(), nullptr, options));
  const bool wellFormed = doc && ctxt->wellFormed;
  ctxt.reset();
  const std::size_t bytes = data.size();
  data.clear();
  if (state.entityLoop)
    return Fail(Platform::Detail::EntityAmplificationRefusal(check.entityText, bytes), base);

  bool valid = wellFormed && !state.refused;
  if (valid && DeclaresDocumentType(doc.get())) {
    std::unique_ptr<xmlValidCtxt, void (*)(xmlValidCtxtPtr)> vctxt(xmlNewValidCtxt(), xmlFreeValidCtxt);
    if (!vctxt)
      throw std::bad_alloc();
    // Validity errors reach this thread's structured handler, i.e. state.
    valid = xmlValidateDocument(vctxt.get(), doc.get()) == 1 && !state.refused;
  }
  if (!valid) {
    if (state.errors.empty())
      AddError(state, !state.generic.empty() ? state.generic
                      : wellFormed         ? "The document is not valid against its document type"
                                           : "The document is not well-formed");
    return Fail(state.errors.front(), base);
  }

  DropWhiteSpaceText(doc.get());
  m_tree = std::make_shared<const Tree>(std::move(doc));
  return true;
}

}  // namespace

HRESULT CreateXmlDocument(XmlDocumentPtr& out) {
  out.Release();
  if (!Platform::Detail::ComApartmentEntered())
    return CO_E_NOTINITIALIZED;
  try {
    out = XmlDocumentPtr(std::make_shared<Document>());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
