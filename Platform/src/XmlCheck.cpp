// The check before parsing that both XML backends share (XmlCheck.h).

#include "XmlCheck.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Platform::Detail {
namespace {

// These four are the whole of XML's white space; std::isspace would follow the locale and also
// take vertical tab and form feed.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A name is read as a run of characters outside this set, looser than XML's own rule: bytes from
// 0x80 up pass, so UTF-8 names stay whole. The set holds '=', '/', '>' and ';' so that a name ends
// where an attribute, a tag or a reference goes on.
bool IsNameChar(char c) {
  return c != '\0' && !IsSpace(c) && std::strchr("\"'<>[]()%&;|,=?*+/!#", c) == nullptr;
}

// Changes ASCII letters alone, whatever the locale, so that encoding names compare without regard
// to case.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

long LineAt(const std::string& text, std::size_t at) {
  return 1 + static_cast<long>(std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n'));
}

XmlCheckResult Refuse(std::string reason, long line = 0, XmlLimit limit = XmlLimit::None, long long value = 0) {
  XmlCheckResult result;
  result.reason = std::move(reason);
  result.line = line;
  result.limit = limit;
  result.limitValue = value;
  return result;
}

// ---------------------------------------------------------------------------------------------
// Encodings.

const char kAccepted[] =
    "UTF-8, UTF-16, US-ASCII, ISO-8859-1 to ISO-8859-16 and windows-1250 to windows-1258 are";

// How the first bytes say the text is stored. The UTF-16 forms are also chosen without a byte
// order mark, so DecodeForCheck keeps apart whether there was one.
enum class Form { Bytes, Utf8Mark, Utf16Le, Utf16Be };

// A single-byte or UTF-8 encoding whose bytes below 0x80 are ASCII, as both parsers read it.
bool ByteEncoding(const std::string& lower) {
  if (lower == "utf-8" || lower == "us-ascii")
    return true;
  // Only digits may follow the prefix, so "iso-8859-1x" fails here rather than being read as part
  // 1.
  if (lower.compare(0, 9, "iso-8859-") == 0 && lower.size() > 9 &&
      lower.find_first_not_of("0123456789", 9) == std::string::npos) {
    const int part = std::atoi(lower.c_str() + 9);
    // ISO-8859 has no part 12. The test for '0' refuses spellings such as "iso-8859-01", whose
    // number alone would pass.
    return part >= 1 && part <= 16 && part != 12 && lower[9] != '0';
  }
  // Twelve characters are the prefix of eleven and one digit: "windows-1252" passes by its '2',
  // while "windows-12520" fails by its length.
  return lower.size() == 12 && lower.compare(0, 11, "windows-125") == 0 && lower[11] >= '0' && lower[11] <= '8';
}

// Plain "utf-16" leaves the byte order open; DecodeForCheck holds the other two names to the order
// it found.
bool Utf16Encoding(const std::string& lower) { return lower == "utf-16" || lower == "utf-16le" || lower == "utf-16be"; }

const char* MarkName(Form form) {
  switch (form) {
    case Form::Utf8Mark: return "a UTF-8 byte order mark";
    case Form::Utf16Le: return "a UTF-16 little-endian byte order mark";
    case Form::Utf16Be: return "a UTF-16 big-endian byte order mark";
    default: return "";
  }
}

// UTF-16 from data[start..] as UTF-8; a lone surrogate becomes U+FFFD.
std::string FromUtf16(const std::string& data, std::size_t start, bool bigEndian) {
  std::string text;
  text.reserve(data.size() - start);
  // Reads the k-th 16-bit unit after start. The casts to unsigned char keep bytes from 0x80 up
  // from being sign-extended; the bytes 3C 00 give 0x003C in little-endian order.
  const auto unit = [&](std::size_t k) -> unsigned long {
    const std::size_t at = start + 2 * k;
    const unsigned a = static_cast<unsigned char>(data[at]), b = static_cast<unsigned char>(data[at + 1]);
    return bigEndian ? (a << 8) | b : (b << 8) | a;
  };
  // Rounds down, so a last odd byte would be dropped without notice; DecodeForCheck refuses such
  // data before it calls this.
  const std::size_t count = (data.size() - start) / 2;
  // The loop has no step of its own: NextUtf16 gets k to move it past what it read.
  for (std::size_t k = 0; k < count;) {
    const unsigned long c = NextUtf16(unit, count, k);
    AppendUtf8(text, IsSurrogate(c) ? kReplacement : c);
  }
  return text;
}

// The encoding named by an XML or text declaration at the start of text, or empty.
std::string DeclaredEncoding(const std::string& text) {
  // White space must follow "<?xml", or an instruction such as "<?xml-stylesheet" would be taken
  // for the declaration. The size is tested before text[5] is read.
  if (text.compare(0, 5, "<?xml") != 0 || text.size() <= 5 || !IsSpace(text[5]))
    return std::string();
  // Cutting at "?>" keeps the search for "encoding" from finding the word later in the document.
  // Without a "?>" the whole text is searched.
  const std::string declaration = text.substr(0, text.find("?>"));
  const std::size_t key = declaration.find("encoding");
  if (key == std::string::npos)
    return std::string();
  // Steps over the eight letters of "encoding", then over white space and the equals sign to the
  // opening quote.
  std::size_t p = key + 8;
  while (p < declaration.size() && (IsSpace(declaration[p]) || declaration[p] == '='))
    ++p;
  if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\''))
    return std::string();
  const std::size_t close = declaration.find(declaration[p], p + 1);
  // The same kind of quote must close the name: encoding="UTF-8" gives UTF-8. If it is never
  // closed, the rest of the declaration is returned, and the caller then judges that as the name.
  return declaration.substr(p + 1, close == std::string::npos ? close : close - p - 1);
}

// The file as UTF-8 text for the rest of the check, or why its encoding is refused. A document
// must begin with markup; an external file may begin with text.
bool DecodeForCheck(const std::string& data, bool document, std::string& text, XmlCheckResult& refusal) {
  if (data.empty()) {
    refusal = Refuse("The file is empty");
    return false;
  }
  // Past the end this gives 0x100, a value no byte has, so the comparisons below need no length
  // test and a short file matches none of the longer patterns.
  const auto byte = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0x100u; };
  // Four-byte forms first: their marks begin like UTF-16's.
  if ((byte(0) == 0 && byte(1) == 0 && byte(2) == 0xFE && byte(3) == 0xFF) ||
      (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0 && byte(3) == 0) ||
      (byte(0) == 0 && byte(1) == 0 && byte(2) == 0 && byte(3) == '<') ||
      (byte(0) == '<' && byte(1) == 0 && byte(2) == 0 && byte(3) == 0)) {
    refusal = Refuse(std::string("The file is in UTF-32 (UCS-4), which is not read (") + kAccepted + ")");
    return false;
  }
  // Without this test an EBCDIC document would be refused further down with a vaguer reason, and
  // an external file, which need not begin with markup, could pass.
  if (byte(0) == 0x4C && byte(1) == 0x6F && byte(2) == 0xA7 && byte(3) == 0x94) {
    refusal = Refuse(std::string("The file is in EBCDIC, which is not read (") + kAccepted + ")");
    return false;
  }
  Form form = Form::Bytes;
  std::size_t start = 0;
  // Used for the wording of a refusal: a UTF-16 file without a mark must not be said to begin with
  // one.
  bool mark = false;
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    form = Form::Utf16Le;
    start = 2;
    mark = true;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    form = Form::Utf16Be;
    start = 2;
    mark = true;
  } else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    form = Form::Utf8Mark;
    start = 3;
    mark = true;
  } else if (byte(0) == '<' && byte(1) == 0) {
    // No mark, but '<' stored as a 16-bit unit. start stays 0, since there is nothing to skip.
    form = Form::Utf16Le;
  } else if (byte(0) == 0 && byte(1) == '<') {
    form = Form::Utf16Be;
  }
  const bool utf16 = form == Form::Utf16Le || form == Form::Utf16Be;
  if (utf16) {
    // Counted after the mark: a file of 5 bytes with a 2-byte mark leaves 3, which is one unit and
    // a half.
    if ((data.size() - start) % 2 != 0) {
      refusal = Refuse("The file ends inside a UTF-16 character");
      return false;
    }
    text = FromUtf16(data, start, form == Form::Utf16Be);
  } else {
    // Single-byte encodings are copied, not converted. That is enough for this check because
    // markup is ASCII in each accepted one; bytes from 0x80 up just pass through as text or parts
    // of names.
    text.assign(data, start, std::string::npos);
  }

  // White space before the first '<' is let through here, though DeclaredEncoding then finds no
  // declaration, as it looks at offset 0 only.
  if (document) {
    std::size_t first = 0;
    while (first < text.size() && IsSpace(text[first]))
      ++first;
    if (first == text.size() || text[first] != '<') {
      refusal = Refuse(first == text.size() ? "The file holds no markup"
                                            : "The file does not begin with XML markup in UTF-8, UTF-16 or an "
                                              "ASCII-based encoding");
      return false;
    }
  }
  // Searched after decoding, because in UTF-16 data a zero byte is a normal half of each ASCII
  // character.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    refusal = Refuse("The file holds a NUL character, which XML does not allow", LineAt(text, nul));
    return false;
  }

  const std::string name = DeclaredEncoding(text);
  if (name.empty())
    return true;  // UTF-8, or UTF-16 by its form
  // Compared in lower case, but the messages quote the name as the file spells it.
  const std::string lower = Lower(name);
  const std::string says = "its declaration says encoding=\"" + name + "\"";
  if (!ByteEncoding(lower) && !Utf16Encoding(lower)) {
    refusal = Refuse("The encoding " + name + " is not read (" + kAccepted + ")", 1);
    return false;
  }
  // The name must fit the form already found from the bytes. With the mark FF FE, "utf-16" and
  // "utf-16le" agree and "utf-16be" does not; after a UTF-8 mark only "utf-8" agrees; plain bytes
  // accept each byte encoding but no UTF-16 name.
  bool agrees = true;
  if (utf16)
    agrees = lower == "utf-16" || lower == (form == Form::Utf16Le ? "utf-16le" : "utf-16be");
  else if (form == Form::Utf8Mark)
    agrees = lower == "utf-8";
  else
    agrees = !Utf16Encoding(lower);
  if (!agrees) {
    if (mark)
      refusal = Refuse(std::string("The file begins with ") + MarkName(form) + ", but " + says, 1);
    else
      refusal = Refuse(std::string("The file is ") +
                           (utf16 ? "in UTF-16 without a byte order mark" : "not in UTF-16 (it has no byte order mark)") +
                           ", but " + says,
                       1);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The declarations of the document type.

// Reads the prolog and internal subset: finds whether a document type is declared, refuses
// external document types and entities where they are refused, and computes how much text
// entity references add.
class DeclarationCheck {
public:
  // Keeps a reference to text, not a copy, so the text must outlive this object.
  DeclarationCheck(const std::string& text, XmlExternalFiles externals) : m_text(text), m_externals(externals) {}

  // False when the document is refused; Reason() and Line() say why and where.
  bool Run();
  // These accessors hold their results only after Run.
  bool HasDocumentType() const { return m_hasDocumentType; }
  // The offset at which CheckElements starts: after the '>' of the document type or, without one,
  // at the first thing in the prolog that is not a complete comment or instruction.
  std::size_t BodyStart() const { return m_bodyStart; }
  const std::string& Reason() const { return m_reason; }
  long Line() const { return m_line; }
  XmlLimit Limit() const { return m_limit; }
  // Counts general entities alone; what parameter entities add is limited separately while the
  // declarations are read.
  std::uint64_t EntityText() const { return m_total; }

private:
  // Sums stop here instead of wrapping round. Two clamped values add up to 2^53 at most, far
  // inside 64 bits.
  static constexpr std::uint64_t kSaturated = std::uint64_t(1) << 52;
  static constexpr int kMaxParameterNesting = 8;

  static std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kSaturated); }
  // p may equal s.size(), which gives false for a prefix that is not empty, but must not exceed
  // it: std::string::compare throws then.
  static bool Starts(const std::string& s, std::size_t p, const char* prefix) {
    return s.compare(p, std::strlen(prefix), prefix) == 0;
  }
  static void SkipSpace(const std::string& s, std::size_t& p) {
    while (p < s.size() && IsSpace(s[p]))
      ++p;
  }
  // Leaves p where it was if end is not found, so the caller can still report or keep that
  // position.
  static bool SkipPast(const std::string& s, std::size_t& p, const char* end) {
    const std::size_t found = s.find(end, p);
    if (found == std::string::npos)
      return false;
    p = found + std::strlen(end);
    return true;
  }
  // Returns an empty string and leaves p alone if no name starts here; callers test for that where
  // a name is required.
  static std::string Name(const std::string& s, std::size_t& p) {
    const std::size_t start = p;
    while (p < s.size() && IsNameChar(s[p]))
      ++p;
    return s.substr(start, p - start);
  }
  // Reads a quoted string, in which the other kind of quote may stand. On false both p and value
  // are unchanged, which lets ExternalId ignore the result.
  static bool Literal(const std::string& s, std::size_t& p, std::string& value) {
    if (p >= s.size() || (s[p] != '"' && s[p] != '\''))
      return false;
    const std::size_t close = s.find(s[p], p + 1);
    if (close == std::string::npos)
      return false;
    value = s.substr(p + 1, close - p - 1);
    p = close + 1;
    return true;
  }
  // After SYSTEM or PUBLIC: the system identifier.
  static std::string ExternalId(const std::string& s, std::size_t& p) {
    // Both keywords have six letters, so one step passes either. The identifier returned serves
    // only for messages, hence a missing one is not refused here.
    const bool isPublic = Starts(s, p, "PUBLIC");
    p += 6;
    std::string first, second;
    SkipSpace(s, p);
    Literal(s, p, first);
    if (!isPublic)
      return first;
    SkipSpace(s, p);
    Literal(s, p, second);
    // PUBLIC is followed by a public and then a system identifier; if the second is missing, the
    // first is shown.
    return second.empty() ? first : second;
  }

  // Returns false so that a caller can refuse with "return Fail(...)". The position must be an
  // offset in m_text, since the line is counted there, and not one in the text of an entity.
  bool Fail(std::string reason, std::size_t at, XmlLimit limit = XmlLimit::None) {
    m_reason = std::move(reason);
    m_line = LineAt(m_text, at);
    m_limit = limit;
    return false;
  }
  bool Declarations(const std::string& s, std::size_t& p, int depth, std::size_t where);
  bool Entity(const std::string& s, std::size_t& p, std::size_t at);
  bool SkipDeclaration(const std::string& s, std::size_t& p, std::size_t at, bool keepLiterals);
  bool Expanded(const std::string& name, std::uint64_t& size);
  std::uint64_t References(const std::string& text, std::size_t from, bool& failed);
  bool CheckExpansion();

  bool Refused() const { return m_externals == XmlExternalFiles::Refused; }

  const std::string& m_text;
  const XmlExternalFiles m_externals;
  bool m_hasDocumentType = false;
  // Where refusals are reported that belong to no single declaration, such as an expansion that
  // grows too large.
  std::size_t m_doctypeStart = 0;
  std::size_t m_bodyStart = 0;
  std::map<std::string, std::string> m_general, m_parameter;  // internal entities: name, value
  std::set<std::string> m_externalParameter;                    // parameter entities in other files
  std::vector<std::string> m_defaults;                           // attribute default values
  std::uint64_t m_injected = 0;                                  // text added by parameter entities
  // Full expanded length of each entity already worked out by Expanded. It stays valid because
  // CheckExpansion runs after the last declaration has been read.
  std::map<std::string, std::uint64_t> m_sizes;
  std::uint64_t m_total = 0;  // what general entity references add
  std::string m_reason;
  long m_line = 0;
  XmlLimit m_limit = XmlLimit::None;
};

// Walks the prolog up to the document type and reads its declarations. True means only that
// nothing was refused: a prolog that breaks off also gives true and is left to the parser.
bool DeclarationCheck::Run() {
  const std::string& s = m_text;
  std::size_t p = 0;
  for (;;) {  // an unclosed comment or instruction ends the prolog; the parser reports it
    SkipSpace(s, p);
    // Set before the construct is skipped, so that an unclosed comment leaves it on that comment's
    // '<'. CheckElements stops at the same place and admits the text for the parser to refuse.
    m_bodyStart = p;
    if (Starts(s, p, "<?")) {
      if (!SkipPast(s, p, "?>"))
        return true;
    } else if (Starts(s, p, "<!--")) {
      if (!SkipPast(s, p, "-->"))
        return true;
    } else {
      break;
    }
  }
  m_bodyStart = p;
  if (!Starts(s, p, "<!DOCTYPE"))
    return true;
  m_hasDocumentType = true;
  m_doctypeStart = p;
  p += 9;
  SkipSpace(s, p);
  // Steps over the name of the root element, which is not compared with the document.
  Name(s, p);
  SkipSpace(s, p);
  if (Starts(s, p, "SYSTEM") || Starts(s, p, "PUBLIC")) {
    const std::string file = ExternalId(s, p);
    if (Refused())
      return Fail("The document type is in another file (" + file + "), which is not read on this platform",
                  m_doctypeStart);
    SkipSpace(s, p);
  }
  // The subset in brackets is optional. Declarations moves p past the closing ']'.
  if (p < s.size() && s[p] == '[') {
    ++p;
    if (!Declarations(s, p, 0, 0))
      return false;
  }
  SkipSpace(s, p);
  if (p >= s.size() || s[p] != '>')
    return Fail("The document type declaration cannot be read", m_doctypeStart);
  m_bodyStart = p + 1;
  // Sizes can be worked out only now: an entity's value may refer to one that is declared after
  // it.
  return CheckExpansion();
}

// The declarations of the internal subset (depth 0, up to its ']') or of a parameter entity's
// text (depth > 0, reached from the reference at where).
bool DeclarationCheck::Declarations(const std::string& s, std::size_t& p, int depth, std::size_t where) {
  for (;;) {
    SkipSpace(s, p);
    // Inside an entity's text p is an offset in that text, not in the document, so refusals there
    // are reported at the reference in the subset.
    const std::size_t at = depth > 0 ? where : p;
    // An entity's text simply ends, while the subset must end with ']'.
    if (p >= s.size()) {
      if (depth > 0)
        return true;
      return Fail("The document type declaration is not complete", m_doctypeStart);
    }
    if (depth == 0 && s[p] == ']') {
      ++p;
      return true;
    }
    if (s[p] == '%') {
      ++p;
      const std::string name = Name(s, p);
      if (name.empty() || p >= s.size() || s[p] != ';')
        return Fail("A parameter entity reference in the document type cannot be read", at);
      ++p;
      const auto found = m_parameter.find(name);
      if (found == m_parameter.end() && m_externalParameter.count(name) != 0)
        continue;  // its declarations are the loader's to read
      if (found == m_parameter.end())
        return Fail("Parameter entity " + name + " is not declared", at);
      if (depth >= kMaxParameterNesting)
        return Fail("Parameter entities are nested more than " + std::to_string(kMaxParameterNesting) + " deep", at);
      // Counted for each reference, not each entity: 1000 characters referred to three times add
      // 3000. The test comes before the text is read, so the work is limited too.
      m_injected += found->second.size();
      if (m_injected > static_cast<std::uint64_t>(kXmlMaxEntityText))
        return Fail("Parameter entities add more than " + std::to_string(kXmlMaxEntityText) + " characters", at,
                    XmlLimit::EntityText);
      // The entity's text gets a cursor of its own; p already stands after the ';', where reading
      // goes on afterwards.
      std::size_t q = 0;
      if (!Declarations(found->second, q, depth + 1, at))
        return false;
      continue;
    }
    // Only the comment and instruction branches change this; the other branches report their own
    // failures.
    bool complete = true;
    if (Starts(s, p, "<!--")) {
      complete = SkipPast(s, p, "-->");
    } else if (Starts(s, p, "<?")) {
      complete = SkipPast(s, p, "?>");
    } else if (Starts(s, p, "<!ENTITY") && p + 8 < s.size() && IsSpace(s[p + 8])) {
      // Stops on the white space after the keyword, which Entity skips.
      p += 8;
      if (!Entity(s, p, at))
        return false;
    } else if (Starts(s, p, "<!ATTLIST")) {
      p += 9;
      // Keeps the quoted strings, which in an attribute list are the default values that
      // CheckExpansion needs.
      if (!SkipDeclaration(s, p, at, true))
        return false;
    } else if (Starts(s, p, "<!ELEMENT") || Starts(s, p, "<!NOTATION")) {
      // Only "<!" is skipped; the keyword has nothing SkipDeclaration must stop at, so it is
      // passed over with the rest.
      p += 2;
      if (!SkipDeclaration(s, p, at, false))
        return false;
    } else {
      return Fail("The document type holds a declaration that cannot be read", at);
    }
    if (!complete)
      return Fail("The document type declaration is not complete", at);
  }
}

// Reads one declaration from after its keyword through its '>': an optional '%' for a parameter
// entity, the name, then either an external identifier or a quoted value.
bool DeclarationCheck::Entity(const std::string& s, std::size_t& p, std::size_t at) {
  SkipSpace(s, p);
  const bool parameter = p < s.size() && s[p] == '%';
  if (parameter) {
    ++p;
    SkipSpace(s, p);
  }
  const std::string name = Name(s, p);
  SkipSpace(s, p);
  if (name.empty())
    return Fail("An entity declaration cannot be read", at);
  std::string value;
  if (Starts(s, p, "SYSTEM") || Starts(s, p, "PUBLIC")) {
    const std::string file = ExternalId(s, p);
    if (Refused())
      return Fail("Entity " + name + " is in another file (" + file + "), which is not read on this platform", at);
    // Its text is not seen here and counts as empty; the loader's own limits hold for it.
    if (parameter)
      m_externalParameter.insert(name);
    SkipSpace(s, p);
    // NDATA marks an entity that is not XML text. The name of its notation is stepped over, and
    // the entity is not put in m_general.
    if (Starts(s, p, "NDATA")) {
      p += 5;
      SkipSpace(s, p);
      Name(s, p);
      SkipSpace(s, p);
    }
    if (p >= s.size() || s[p] != '>')
      return Fail("The declaration of entity " + name + " cannot be read", at);
    ++p;
    return true;
  }
  if (!Literal(s, p, value))
    return Fail("The declaration of entity " + name + " cannot be read", at);
  // In the internal subset a parameter entity may not be used inside a declaration.
  if (value.find('%') != std::string::npos)
    return Fail("The value of entity " + name + " uses a parameter entity", at);
  (parameter ? m_parameter : m_general).emplace(name, std::move(value));  // the first declaration holds
  SkipSpace(s, p);
  if (p >= s.size() || s[p] != '>')
    return Fail("The declaration of entity " + name + " cannot be read", at);
  ++p;
  return true;
}

// Finds the '>' that ends the declaration. Quoted strings are taken whole, so a '>' inside one
// does not end it. With keepLiterals, CDATA "x&e;" stores x&e; in m_defaults.
bool DeclarationCheck::SkipDeclaration(const std::string& s, std::size_t& p, std::size_t at, bool keepLiterals) {
  while (p < s.size()) {
    const char c = s[p];
    if (c == '>') {
      ++p;
      return true;
    }
    if (c == '"' || c == '\'') {
      std::string literal;
      if (!Literal(s, p, literal))
        break;
      if (keepLiterals)
        m_defaults.push_back(std::move(literal));
      continue;
    }
    // A '%' with a name character after it is a reference, which could change where the
    // declaration ends; a lone '%' is passed over.
    if (c == '%' && p + 1 < s.size() && IsNameChar(s[p + 1]))
      return Fail("A declaration of the document type uses a parameter entity", at);
    ++p;
  }
  return Fail("The document type declaration is not complete", at);
}

// The characters that references to general entities in text add, counted as if each one were
// expanded; references to undeclared entities count nothing (the parser refuses them).
std::uint64_t DeclarationCheck::References(const std::string& text, std::size_t from, bool& failed) {
  std::uint64_t total = 0;
  for (std::size_t p = text.find('&', from); p != std::string::npos && !failed; p = text.find('&', p + 1)) {
    std::size_t q = p + 1;
    const std::string name = Name(text, q);
    // Character references drop out here, because '#' is no name character and leaves the name
    // empty. Predefined ones such as &amp; drop out unless the document declares them.
    if (name.empty() || q >= text.size() || text[q] != ';' || m_general.count(name) == 0)
      continue;
    std::uint64_t size = 0;
    // Fails only for an entity that refers to itself; Fail has then recorded the reason, and the
    // flag ends the loop.
    if (!Expanded(name, size))
      failed = true;
    total = Add(total, size);
  }
  return total;
}

// The length of an entity's text with every reference in it expanded, without recursion (the
// chain of references may be as long as the document).
bool DeclarationCheck::Expanded(const std::string& name, std::uint64_t& size) {
  // References asks again for each use of an entity, so a repeated one must cost no more than this
  // lookup.
  const auto known = m_sizes.find(name);
  if (known != m_sizes.end()) {
    size = known->second;
    return true;
  }
  // One entity being measured: its name and value within m_general, whose nodes do not move, the
  // next position to read, and the length so far.
  struct Frame {
    const std::string* name;
    const std::string* value;
    std::size_t pos;
    std::uint64_t total;
  };
  // The names now on the stack. Meeting one of them again means a cycle.
  std::set<std::string> active;
  std::vector<Frame> stack;
  // Not tested against end(): name must be a declared general entity, which References has
  // checked.
  const auto root = m_general.find(name);
  stack.push_back(Frame{&root->first, &root->second, 0, 0});
  active.insert(name);
  // With a = "xx" and b = "&a;&a;y", measuring b pushes a at the first reference and gets 2, takes
  // 2 from m_sizes at the second, and adds 1 for the y: 5 in all.
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::string& value = *frame.value;
    bool descended = false;
    while (!descended && frame.pos < value.size()) {  // frame dangles once a push has moved the stack
      if (value[frame.pos] != '&') {
        // A run of plain text is counted in one step; min turns "not found" into the end of the
        // value.
        const std::size_t next = std::min(value.find('&', frame.pos), value.size());
        frame.total = Add(frame.total, next - frame.pos);
        frame.pos = next;
        continue;
      }
      std::size_t q = frame.pos + 1;
      if (q < value.size() && value[q] == '#') {  // a character reference is one character
        const std::size_t semicolon = value.find(';', q);
        frame.pos = semicolon == std::string::npos ? value.size() : semicolon + 1;
        frame.total = Add(frame.total, 1);
        continue;
      }
      const std::string ref = Name(value, q);
      // An '&' that begins no complete reference counts as one character, and reading goes on
      // right after it.
      if (ref.empty() || q >= value.size() || value[q] != ';') {
        frame.total = Add(frame.total, 1);
        ++frame.pos;
        continue;
      }
      // Moved past the ';' before a push, so that this entity goes on after the reference once the
      // inner one is done.
      frame.pos = q + 1;
      // Each entity's text is read once, however often it is used. Nine levels of ten references
      // each reach a factor of 10^9 in length, but cost only the reading of nine short values.
      const auto memo = m_sizes.find(ref);
      if (memo != m_sizes.end()) {
        frame.total = Add(frame.total, memo->second);
        continue;
      }
      const auto declared = m_general.find(ref);
      if (declared == m_general.end()) {  // predefined, or undeclared and refused by the parser
        frame.total = Add(frame.total, 1);
        continue;
      }
      if (!active.insert(ref).second)
        return Fail("Entity " + ref + " refers to itself", m_doctypeStart);
      stack.push_back(Frame{&declared->first, &declared->second, 0, 0});  // frame is invalid from here
      descended = true;
    }
    if (descended)
      continue;
    // Copied, because pop_back destroys the element while its name and total are still needed.
    const Frame done = stack.back();
    stack.pop_back();
    active.erase(*done.name);
    m_sizes[*done.name] = done.total;
    // The entity that referred to this one is now on top and takes over the finished length.
    if (!stack.empty())
      stack.back().total = Add(stack.back().total, done.total);
  }
  size = m_sizes[name];
  return true;
}

// Adds what the body's references expand to and an upper estimate for the default attribute
// values, then holds the sum to kXmlMaxEntityText.
bool DeclarationCheck::CheckExpansion() {
  if (m_general.empty())
    return true;
  bool failed = false;
  std::uint64_t total = References(m_text, m_bodyStart, failed);
  // A default attribute value is copied into every element that lacks the attribute; every '<'
  // after the document type may start one.
  std::uint64_t perElement = 0;
  // Gives what one element would add if it took each of the defaults, whichever element they were
  // declared for.
  for (const std::string& literal : m_defaults)
    perElement = Add(perElement, References(literal, 0, failed));
  if (failed)
    return false;
  if (perElement > 0) {
    // End tags and comments are counted too, so this is at least the number of elements.
    const auto elements = static_cast<std::uint64_t>(std::count(m_text.begin() + m_bodyStart, m_text.end(), '<'));
    // Dividing first keeps the product from overflowing. With 20 characters per element and 300
    // '<', 6000 are added to the total.
    total = elements > 0 && perElement > kSaturated / elements ? kSaturated : Add(total, perElement * elements);
  }
  m_total = total;
  if (total > static_cast<std::uint64_t>(kXmlMaxEntityText))
    return Fail("Entity references would expand to more than " + std::to_string(kXmlMaxEntityText) + " characters",
                m_doctypeStart, XmlLimit::EntityText);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The elements: their nesting and the names of their attributes, read from the tags alone
// (text between tags holds no '<', attribute values neither).

XmlCheckResult RefuseLimit(const std::string& s, std::size_t at, XmlLimit limit, long long value) {
  // The limit's value goes into both the message and the result, so a caller need not read it out
  // of the text.
  std::string reason;
  switch (limit) {
    case XmlLimit::Depth: reason = "Elements are nested more than " + std::to_string(value) + " deep"; break;
    case XmlLimit::Elements: reason = "The document has more than " + std::to_string(value) + " elements"; break;
    case XmlLimit::Attributes:
      reason = "An element has more than " + std::to_string(value) + " attributes";
      break;
    case XmlLimit::AttributeText:
      reason = "The attributes of the document take more than " + std::to_string(value) + " bytes";
      break;
    case XmlLimit::NameLength: reason = "A name is longer than " + std::to_string(value) + " bytes"; break;
    default: break;
  }
  return Refuse(reason, LineAt(s, at), limit, value);
}

// Enforces the limits in one pass, without recursion. Where the markup is broken it returns true
// and leaves the reason to the parser; false always comes with a filled refusal.
bool CheckElements(const std::string& s, std::size_t from, XmlCheckResult& refusal) {
  int depth = 0;
  long long elements = 0, attributeBytes = 0;
  std::set<std::string> names;  // of one tag; up to kXmlMaxAttributesPerElement
  // Each branch moves p past what it has read before the next search, so a '<' inside a comment,
  // CDATA section or attribute value is not taken for a tag.
  for (std::size_t p = s.find('<', from); p != std::string::npos; p = s.find('<', p)) {
    const auto skipPast = [&](const char* end) {
      const std::size_t found = s.find(end, p);
      p = found == std::string::npos ? std::string::npos : found + std::strlen(end);
      return p != std::string::npos;
    };
    // The longer openings come first: "<!--" and "<![CDATA[" would otherwise match the "<!"
    // branch, which ends at the first '>'.
    if (s.compare(p, 4, "<!--") == 0) {
      if (!skipPast("-->"))
        return true;
    } else if (s.compare(p, 9, "<![CDATA[") == 0) {
      if (!skipPast("]]>"))
        return true;
    } else if (s.compare(p, 2, "<?") == 0) {
      if (!skipPast("?>"))
        return true;
    } else if (s.compare(p, 2, "</") == 0) {
      // Only the nesting is counted; whether the name fits the start tag is not looked at.
      --depth;
      if (!skipPast(">"))
        return true;
    } else if (s.compare(p, 2, "<!") == 0) {  // out of place; the parser says so
      if (!skipPast(">"))
        return true;
    } else {
      // tag stays on the '<' for messages and p goes to the name. For "<item" they end 5 apart,
      // and taking off the '<' gives a length of 4.
      const std::size_t tag = p++;
      while (p < s.size() && IsNameChar(s[p]))
        ++p;
      if (static_cast<long long>(p - tag - 1) > kXmlMaxNameBytes) {
        refusal = RefuseLimit(s, tag, XmlLimit::NameLength, kXmlMaxNameBytes);
        return false;
      }
      if (++elements > kXmlMaxElements) {
        refusal = RefuseLimit(s, tag, XmlLimit::Elements, kXmlMaxElements);
        return false;
      }
      names.clear();
      bool closed = false, empty = false;
      while (p < s.size()) {
        while (p < s.size() && IsSpace(s[p]))
          ++p;
        // A '<' before the tag's end means that the tag is broken; closed stays false and the
        // check ends below.
        if (p >= s.size() || s[p] == '<')
          break;
        if (s[p] == '>' || s.compare(p, 2, "/>") == 0) {
          empty = s[p] == '/';
          p += empty ? 2 : 1;
          closed = true;
          break;
        }
        const std::size_t start = p;
        while (p < s.size() && IsNameChar(s[p]))
          ++p;
        if (p == start)
          break;  // not an attribute; the parser says what it is
        if (static_cast<long long>(p - start) > kXmlMaxNameBytes) {
          refusal = RefuseLimit(s, start, XmlLimit::NameLength, kXmlMaxNameBytes);
          return false;
        }
        // Tested before the name is added, so an element may have exactly the maximum number.
        if (static_cast<long long>(names.size()) >= kXmlMaxAttributesPerElement) {
          refusal = RefuseLimit(s, start, XmlLimit::Attributes, kXmlMaxAttributesPerElement);
          return false;
        }
        std::string name = s.substr(start, p - start);
        // Names are compared as written: prefixes are not resolved to their namespaces.
        if (!names.insert(name).second) {
          refusal = Refuse("Attribute " + name + " is given twice in one element", LineAt(s, start));
          return false;
        }
        while (p < s.size() && IsSpace(s[p]))
          ++p;
        if (p >= s.size() || s[p] != '=')
          break;
        ++p;
        while (p < s.size() && IsSpace(s[p]))
          ++p;
        if (p >= s.size() || (s[p] != '"' && s[p] != '\''))
          break;
        const std::size_t close = s.find(s[p], p + 1);
        if (close == std::string::npos)
          return true;
        p = close + 1;
        // Runs from the name through the closing quote, with white space around the '=' included:
        // id="7" counts 6. The sum is kept for the whole document, not for each element.
        attributeBytes += static_cast<long long>(p - start);
        if (attributeBytes > kXmlMaxAttributeBytes) {
          refusal = RefuseLimit(s, start, XmlLimit::AttributeText, kXmlMaxAttributeBytes);
          return false;
        }
      }
      if (!closed)
        return true;  // a broken tag: the parser gives its reason
      // An empty element tag never raises the depth: <a><b/></a> reaches 1.
      if (!empty && ++depth > kXmlMaxDepth) {
        refusal = RefuseLimit(s, tag, XmlLimit::Depth, kXmlMaxDepth);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The order matters: the other two steps read the UTF-8 text that decoding gives, and the elements
// are read from where the declarations end. The first refusal is returned.
XmlCheckResult CheckXmlDocument(const std::string& bytes, XmlExternalFiles externals) {
  XmlCheckResult result;
  std::string text;
  if (!DecodeForCheck(bytes, true, text, result))
    return result;
  DeclarationCheck declarations(text, externals);
  // Run keeps which limit was passed but not its value; the text limit is the one it sets, and
  // other refusals carry 0.
  if (!declarations.Run())
    return Refuse(declarations.Reason(), declarations.Line(), declarations.Limit(),
                  declarations.Limit() == XmlLimit::EntityText ? kXmlMaxEntityText : 0);
  if (!CheckElements(text, declarations.BodyStart(), result))
    return result;
  // Starts from a fresh result, so that the fields of a refusal keep their defaults in an admitted
  // one.
  result = XmlCheckResult();
  result.admitted = true;
  result.hasDocumentType = declarations.HasDocumentType();
  result.entityText = declarations.EntityText();
  return result;
}

// Builds the refusal for a caller that finds the expansion too large for the document's size. It
// has no line, and limitValue carries the counted characters, 0 if none were counted.
XmlCheckResult EntityAmplificationRefusal(std::uint64_t chars, std::size_t bytes) {
  // Text from other files is not counted here, so a count of nothing names no number.
  const std::string added = chars > 0 ? std::to_string(chars) + " characters" : "text from other files";
  return Refuse("Entity references would add " + added + ", more than the parser admits for a document of " +
                    std::to_string(bytes) + " bytes",
                0, XmlLimit::Amplification, static_cast<long long>(chars));
}

// Checks only the encoding and the absence of NUL characters; declarations and elements in the
// file are not read here.
XmlCheckResult CheckXmlExternalFile(const std::string& bytes) {
  XmlCheckResult result;
  // Must come before DecodeForCheck, which refuses empty data.
  if (bytes.empty()) {  // an empty entity is empty text
    result.admitted = true;
    return result;
  }
  std::string text;
  if (!DecodeForCheck(bytes, false, text, result))
    return result;
  result.admitted = true;
  return result;
}

}  // namespace Platform::Detail
