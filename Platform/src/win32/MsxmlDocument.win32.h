#pragma once
// Windows backend: XML documents parsed by MSXML 3.0 and copied into a plain tree, which is what
// Xml.win32.cpp shows through Xml.h. Only the C++ standard library here: <msxml2.h> declares its own
// DOMNodeType and NODE_* names, which Platform/Xml.h declares too, so the two never meet in one
// source file.
//
// A load reads the file itself (regular files of at most kMsxmlMaxFileSize bytes), runs the
// portable check before parsing (XmlCheck.h) with every other file refused, since MSXML 3.0 gives
// no means to confine them, and hands the bytes to the parser from memory, with no external
// resource resolved. The copy keeps the promises of Xml.h: white-space-only text dropped except
// under xml:space="preserve", entity references replaced by their text, nodes independent of COM.

#include "Platform/XmlLimit.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Detail {

constexpr long kMsxmlMaxFileSize = 16L * 1024 * 1024;

// Node kinds, with the values of the document object model.
constexpr int kMsxmlElement = 1;
constexpr int kMsxmlAttribute = 2;
constexpr int kMsxmlText = 3;
constexpr int kMsxmlCData = 4;
constexpr int kMsxmlProcessingInstruction = 7;
constexpr int kMsxmlComment = 8;
constexpr int kMsxmlDocument = 9;
constexpr int kMsxmlDocumentType = 10;

constexpr std::size_t kMsxmlNoNode = static_cast<std::size_t>(-1);

struct MsxmlNode {
  int kind = 0;
  std::wstring name;   // qualified name, "#text", "#comment", a processing instruction's target...
  std::wstring value;  // text, comment, attribute value, processing instruction data
  std::size_t firstChild = kMsxmlNoNode;  // an attribute's child is its value as a text node
  std::size_t next = kMsxmlNoNode;        // the next sibling; for attributes the next attribute
  std::size_t firstAttribute = kMsxmlNoNode;
};

// One loaded document; never changed after the load, so any thread may read it.
struct MsxmlTree {
  std::vector<MsxmlNode> nodes;  // nodes[0] is the document node
  std::size_t documentElement = kMsxmlNoNode;

  // The attribute of element with exactly this qualified name, or kMsxmlNoNode.
  std::size_t Attribute(std::size_t element, const std::wstring& name) const;
  // Descendant elements of element (not element itself) named tag, or all for "*", in document
  // order.
  std::vector<std::size_t> ElementsByTagName(std::size_t element, const std::wstring& tag) const;
};

struct MsxmlError {
  std::wstring reason;
  std::wstring url;
  long line = 0;    // from 1; 0 when the failure has no position in the text
  long column = 0;
  XmlLimit limit = XmlLimit::None;  // the check's limit, when that refused the document
  long long limitValue = 0;
};

// S_OK when the calling thread has entered an apartment itself, else CO_E_NOTINITIALIZED (a thread
// that is only in the process's implicit multithreaded apartment has not).
// Any thread.
long MsxmlCheckApartment();

// MsxmlCheckApartment, then whether a DOMDocument30 can be created here (its HRESULT if not).
// Any thread.
long MsxmlCheckParser();

// Loads the file at path (relative to the current directory if relative). Null with error filled
// when the document is refused or fails to parse; throws std::bad_alloc when memory runs out.
// Any thread inside an apartment; loads on different threads run independently.
std::shared_ptr<const MsxmlTree> MsxmlLoad(const std::wstring& path, MsxmlError& error);

}  // namespace Platform::Detail
