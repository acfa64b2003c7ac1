#pragma once
// The check that both XML backends run on a file's bytes before their parser sees them, so that
// a document means the same on every system: one list of accepted encodings, one rule for byte
// order marks, and the framework's own reason where it sees the cause (entity expansion, NUL
// characters, nesting, a repeated attribute) instead of whatever each parser would say.
// Only the C++ standard library here: the Windows backend's MSXML part includes it too.
//
// The check reads the markup in a form where all of it is ASCII (UTF-16 converted to UTF-8), so
// it admits only encodings in which every byte below 0x80 is the ASCII character:
//   UTF-8, UTF-16 (also UTF-16LE and UTF-16BE, in that byte order), US-ASCII,
//   ISO-8859-1 to ISO-8859-16 (there is no ISO-8859-12), windows-1250 to windows-1258.
// A byte order mark must agree with the declared encoding.
//
// Any thread.

#include "Platform/XmlLimit.h"

#include <cstdint>
#include <string>

namespace Platform::Detail {

// The most characters that entity references in one document may add up to.
constexpr long long kXmlMaxEntityText = 16LL * 1024 * 1024;
// The deepest element nesting a document may have (the document element is at depth 1).
constexpr int kXmlMaxDepth = 256;
// What the tags of a document may hold. Both parsers compare each attribute with every earlier
// one of its element, and their time per element and per attribute adds up over a document;
// within these a descriptor or configuration is read in well under 50 ms.
constexpr long long kXmlMaxElements = 32768;
constexpr long long kXmlMaxAttributesPerElement = 256;
constexpr long long kXmlMaxAttributeBytes = 256LL * 1024;  // names, '=', quotes and values
constexpr long long kXmlMaxNameBytes = 1000;               // of an element or attribute name

// What a document may take from other files.
enum class XmlExternalFiles {
  // Nothing: a document type or entity in another file is refused, naming the file.
  Refused,
  // Whatever the backend's own loader admits; the check counts what it cannot see as empty.
  LeftToTheLoader,
};

struct XmlCheckResult {
  bool admitted = false;
  std::string reason;  // UTF-8, empty when admitted
  long line = 0;       // from 1; 0 when the reason has no place in the text
  bool hasDocumentType = false;
  XmlLimit limit = XmlLimit::None;  // the limit passed, when that is the reason
  long long limitValue = 0;
  std::uint64_t entityText = 0;  // admitted: the characters entity references add, as counted
};

// The refusal for a document whose entity references the parser found too many for its size
// (a parser may call that a loop of references, which the check has ruled out): chars is what
// they add as the check counted (0: what other files add, which it does not see), bytes the
// document's size.
XmlCheckResult EntityAmplificationRefusal(std::uint64_t chars, std::size_t bytes);

// A whole document: its encoding, NUL characters, the declarations of its document type
// (entity sizes, entities that refer to themselves, other files), nesting and repeated attributes.
XmlCheckResult CheckXmlDocument(const std::string& bytes, XmlExternalFiles externals);

// A file that a document takes in (an external entity or document type): its encoding alone.
XmlCheckResult CheckXmlExternalFile(const std::string& bytes);

}  // namespace Platform::Detail
