// Windows backend: XML documents over MSXML 3.0. May contain: the DOMDocument30 calls, the check
// of a document's declarations that MSXML cannot be trusted to confine, and the copy into
// MsxmlTree. No Platform header: see MsxmlDocument.h.
//
// MSXML 3.0 has no hook through which a load could admit external resources one by one, so
// nothing external is ever resolved, and a document that needs an external document type or
// entity is refused with that reason rather than loaded without it. Nor does it bound entity
// expansion in every version; the sizes are computed from the declarations before parsing.

#include "MsxmlDocument.h"

#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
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
  // Pipes and devices are refused before any read, so none can stall the load.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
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
// The check of the declarations, on a form of the file in which all markup is ASCII.

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameChar(char c) {
  return c != '\0' && !IsSpace(c) && std::strchr("\"'<>[]()%&;|,=?*+/!#", c) == nullptr;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Encodings in which every byte below 0x80 is the ASCII character, so the check reads the
// markup exactly as the parser does.
bool CheckableEncoding(const std::string& name, bool utf16) {
  const std::string n = Lower(name);
  if (utf16)
    return n == "utf-16" || n == "ucs-2" || n == "iso-10646-ucs-2" || n == "unicode";
  if (n == "utf-8" || n == "us-ascii" || n == "ascii")
    return true;
  if (n.compare(0, 9, "iso-8859-") == 0)
    return n.size() > 9 && n.find_first_not_of("0123456789", 9) == std::string::npos;
  if (n.compare(0, 10, "windows-12") == 0)
    return n.size() == 12 && n[10] == '5' && n[11] >= '0' && n[11] <= '8';
  return false;
}

// The file as text for the check: a UTF-8 mark skipped, UTF-16 converted to UTF-8. False (with
// why) when the file is empty or in a form the check cannot read.
bool CheckableText(const std::string& data, std::string& text, std::string& why) {
  if (data.empty()) {
    why = "The file is empty";
    return false;
  }
  const auto byte = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0x100u; };
  bool utf16 = false;
  bool bigEndian = false;
  std::size_t start = 0;
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    utf16 = true;
    start = 2;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    utf16 = bigEndian = true;
    start = 2;
  } else if (byte(0) == '<' && byte(1) == 0) {
    utf16 = true;
  } else if (byte(0) == 0 && byte(1) == '<') {
    utf16 = bigEndian = true;
  } else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    start = 3;
  }
  if (utf16) {
    std::wstring units;
    units.reserve((data.size() - start) / 2);
    for (std::size_t i = start; i + 1 < data.size(); i += 2) {
      const unsigned lo = byte(bigEndian ? i + 1 : i), hi = byte(bigEndian ? i : i + 1);
      units += static_cast<wchar_t>(lo | (hi << 8));
    }
    text.clear();
    if (!units.empty()) {
      const int length = WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), nullptr, 0,
                                             nullptr, nullptr);
      text.assign(static_cast<std::size_t>(length), '\0');
      WideCharToMultiByte(CP_UTF8, 0, units.data(), static_cast<int>(units.size()), &text[0], length, nullptr,
                          nullptr);
    }
  } else {
    text.assign(data, start, std::string::npos);
  }

  std::size_t first = 0;
  while (first < text.size() && IsSpace(text[first]))
    ++first;
  if (first == text.size() || text[first] != '<') {
    why = "The file does not begin with XML markup in UTF-8, UTF-16 or an ASCII-based encoding";
    return false;
  }
  // The declared encoding must be one of those too, or the parser would read other markup.
  if (text.compare(0, 5, "<?xml") == 0 && text.size() > 5 && IsSpace(text[5])) {
    const std::size_t end = text.find("?>");
    const std::string declaration = text.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key != std::string::npos) {
      std::size_t p = key + 8;
      while (p < declaration.size() && (IsSpace(declaration[p]) || declaration[p] == '='))
        ++p;
      if (p < declaration.size() && (declaration[p] == '"' || declaration[p] == '\'')) {
        const std::size_t close = declaration.find(declaration[p], p + 1);
        const std::string name = declaration.substr(p + 1, close == std::string::npos ? close : close - p - 1);
        if (!CheckableEncoding(name, utf16)) {
          why = "The encoding " + name + " is not read on this platform (UTF-8, UTF-16, US-ASCII, ISO-8859 and "
                "windows-125x are)";
          return false;
        }
      }
    }
  }
  return true;
}

// Reads the prolog and internal subset: finds whether a document type is declared, refuses
// external document types and entities, and computes how much text entity references add.
class DeclarationCheck {
public:
  explicit DeclarationCheck(const std::string& text) : m_text(text) {}

  // False when the document is refused; Reason() and Line() say why and where.
  bool Run();
  bool HasDocumentType() const { return m_hasDocumentType; }
  const std::string& Reason() const { return m_reason; }
  long Line() const { return m_line; }

private:
  static constexpr std::uint64_t kSaturated = std::uint64_t(1) << 52;
  static constexpr int kMaxParameterNesting = 8;

  static std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kSaturated); }
  static bool Starts(const std::string& s, std::size_t p, const char* prefix) {
    return s.compare(p, std::strlen(prefix), prefix) == 0;
  }
  static void SkipSpace(const std::string& s, std::size_t& p) {
    while (p < s.size() && IsSpace(s[p]))
      ++p;
  }
  static bool SkipPast(const std::string& s, std::size_t& p, const char* end) {
    const std::size_t found = s.find(end, p);
    if (found == std::string::npos)
      return false;
    p = found + std::strlen(end);
    return true;
  }
  static std::string Name(const std::string& s, std::size_t& p) {
    const std::size_t start = p;
    while (p < s.size() && IsNameChar(s[p]))
      ++p;
    return s.substr(start, p - start);
  }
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
    const bool isPublic = Starts(s, p, "PUBLIC");
    p += 6;
    std::string first, second;
    SkipSpace(s, p);
    Literal(s, p, first);
    if (!isPublic)
      return first;
    SkipSpace(s, p);
    Literal(s, p, second);
    return second.empty() ? first : second;
  }

  bool Fail(std::string reason, std::size_t at) {
    m_reason = std::move(reason);
    m_line = 1 + static_cast<long>(std::count(m_text.begin(), m_text.begin() + std::min(at, m_text.size()), '\n'));
    return false;
  }
  bool Declarations(const std::string& s, std::size_t& p, int depth, std::size_t where);
  bool Entity(const std::string& s, std::size_t& p, std::size_t at);
  bool SkipDeclaration(const std::string& s, std::size_t& p, std::size_t at, bool keepLiterals);
  bool Expanded(const std::string& name, std::uint64_t& size);
  std::uint64_t References(const std::string& text, std::size_t from, bool& failed);
  bool CheckExpansion();

  const std::string& m_text;
  bool m_hasDocumentType = false;
  std::size_t m_doctypeStart = 0;
  std::size_t m_bodyStart = 0;
  std::map<std::string, std::string> m_general, m_parameter;  // internal entities: name, value
  std::vector<std::string> m_defaults;                           // attribute default values
  std::uint64_t m_injected = 0;                                  // text added by parameter entities
  std::map<std::string, std::uint64_t> m_sizes;
  std::string m_reason;
  long m_line = 0;
};

bool DeclarationCheck::Run() {
  const std::string& s = m_text;
  std::size_t p = 0;
  for (;;) {  // an unclosed comment or instruction ends the prolog; the parser reports it
    SkipSpace(s, p);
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
  if (!Starts(s, p, "<!DOCTYPE"))
    return true;
  m_hasDocumentType = true;
  m_doctypeStart = p;
  p += 9;
  SkipSpace(s, p);
  Name(s, p);
  SkipSpace(s, p);
  if (Starts(s, p, "SYSTEM") || Starts(s, p, "PUBLIC"))
    return Fail("The document type is in another file (" + ExternalId(s, p) +
                    "), which is not read on this platform",
                m_doctypeStart);
  if (p < s.size() && s[p] == '[') {
    ++p;
    if (!Declarations(s, p, 0, 0))
      return false;
  }
  SkipSpace(s, p);
  if (p >= s.size() || s[p] != '>')
    return Fail("The document type declaration cannot be read", m_doctypeStart);
  m_bodyStart = p + 1;
  return CheckExpansion();
}

// The declarations of the internal subset (depth 0, up to its ']') or of a parameter entity's
// text (depth > 0, reached from the reference at where).
bool DeclarationCheck::Declarations(const std::string& s, std::size_t& p, int depth, std::size_t where) {
  for (;;) {
    SkipSpace(s, p);
    const std::size_t at = depth > 0 ? where : p;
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
      if (found == m_parameter.end())
        return Fail("Parameter entity " + name + " is not declared", at);
      if (depth >= kMaxParameterNesting)
        return Fail("Parameter entities are nested more than " + std::to_string(kMaxParameterNesting) + " deep", at);
      m_injected += found->second.size();
      if (m_injected > static_cast<std::uint64_t>(kMsxmlMaxEntityText))
        return Fail("Parameter entities add more than " + std::to_string(kMsxmlMaxEntityText) + " characters", at);
      std::size_t q = 0;
      if (!Declarations(found->second, q, depth + 1, at))
        return false;
      continue;
    }
    bool complete = true;
    if (Starts(s, p, "<!--")) {
      complete = SkipPast(s, p, "-->");
    } else if (Starts(s, p, "<?")) {
      complete = SkipPast(s, p, "?>");
    } else if (Starts(s, p, "<!ENTITY") && p + 8 < s.size() && IsSpace(s[p + 8])) {
      p += 8;
      if (!Entity(s, p, at))
        return false;
    } else if (Starts(s, p, "<!ATTLIST")) {
      p += 9;
      if (!SkipDeclaration(s, p, at, true))
        return false;
    } else if (Starts(s, p, "<!ELEMENT") || Starts(s, p, "<!NOTATION")) {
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
  if (Starts(s, p, "SYSTEM") || Starts(s, p, "PUBLIC"))
    return Fail("Entity " + name + " is in another file (" + ExternalId(s, p) + "), which is not read on this platform",
                at);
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
    if (name.empty() || q >= text.size() || text[q] != ';' || m_general.count(name) == 0)
      continue;
    std::uint64_t size = 0;
    if (!Expanded(name, size))
      failed = true;
    total = Add(total, size);
  }
  return total;
}

// The length of an entity's text with every reference in it expanded, without recursion (the
// chain of references may be as long as the document).
bool DeclarationCheck::Expanded(const std::string& name, std::uint64_t& size) {
  const auto known = m_sizes.find(name);
  if (known != m_sizes.end()) {
    size = known->second;
    return true;
  }
  struct Frame {
    const std::string* name;
    const std::string* value;
    std::size_t pos;
    std::uint64_t total;
  };
  std::set<std::string> active;
  std::vector<Frame> stack;
  const auto root = m_general.find(name);
  stack.push_back(Frame{&root->first, &root->second, 0, 0});
  active.insert(name);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::string& value = *frame.value;
    bool descended = false;
    while (frame.pos < value.size() && !descended) {
      if (value[frame.pos] != '&') {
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
      if (ref.empty() || q >= value.size() || value[q] != ';') {
        frame.total = Add(frame.total, 1);
        ++frame.pos;
        continue;
      }
      frame.pos = q + 1;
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
    const Frame done = stack.back();
    stack.pop_back();
    active.erase(*done.name);
    m_sizes[*done.name] = done.total;
    if (!stack.empty())
      stack.back().total = Add(stack.back().total, done.total);
  }
  size = m_sizes[name];
  return true;
}

bool DeclarationCheck::CheckExpansion() {
  if (m_general.empty())
    return true;
  bool failed = false;
  std::uint64_t total = References(m_text, m_bodyStart, failed);
  // A default attribute value is copied into every element that lacks the attribute; every '<'
  // after the document type may start one.
  std::uint64_t perElement = 0;
  for (const std::string& literal : m_defaults)
    perElement = Add(perElement, References(literal, 0, failed));
  if (failed)
    return false;
  if (perElement > 0) {
    const auto elements = static_cast<std::uint64_t>(std::count(m_text.begin() + m_bodyStart, m_text.end(), '<'));
    total = elements > 0 && perElement > kSaturated / elements ? kSaturated : Add(total, perElement * elements);
  }
  if (total > static_cast<std::uint64_t>(kMsxmlMaxEntityText))
    return Fail("Entity references would expand to more than " + std::to_string(kMsxmlMaxEntityText) + " characters",
                m_doctypeStart);
  return true;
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
      if (cursors.size() > static_cast<std::size_t>(kMsxmlMaxDepth))
        return Fail(L"entity references nested this deep", E_FAIL);
      if (!enter(child.node.Get(), std::move(name)))  // cursor is invalid from here
        return false;
      continue;
    }
    children.push_back(std::move(child));
  }
  return true;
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
  for (long i = 0; i < length; ++i) {
    ComPtr<IXMLDOMNode> attribute;
    hr = map->get_item(i, attribute.Out());
    if (SUCCEEDED(hr) && !attribute)
      hr = E_POINTER;
    if (FAILED(hr))
      return Fail(L"attribute " + std::to_wstring(i + 1) + L" of <" + elementName + L">", hr);
    std::wstring name, value;
    if (!Name(attribute.Get(), name) || !Value(attribute.Get(), value))
      return false;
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
  }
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
        if (work.depth + 1 > kMsxmlMaxDepth) {
          m_reason = L"Elements are nested more than " + std::to_wstring(kMsxmlMaxDepth) + L" deep";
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

bool Parse(const std::string& data, bool hasDocumentType, ComPtr<IXMLDOMDocument2>& document, MsxmlError& error) {
  HRESULT hr = CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2,
                                reinterpret_cast<void**>(document.Out()));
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
  value.lVal = kMsxmlMaxDepth;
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
  ComPtr<IXMLDOMDocument2> document;
  return CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2,
                          reinterpret_cast<void**>(document.Out()));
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
  std::string text, why;
  if (!CheckableText(data, text, why)) {
    error.reason = Widen(why);
    return nullptr;
  }
  DeclarationCheck check(text);
  const bool admitted = check.Run();
  text = std::string();
  if (!admitted) {
    error.reason = Widen(check.Reason());
    error.line = check.Line();
    return nullptr;
  }

  ComPtr<IXMLDOMDocument2> document;
  if (!Parse(data, check.HasDocumentType(), document, error))
    return nullptr;
  data = std::string();
  // The check and the parser must agree on the document type, or the check judged other text.
  ComPtr<IXMLDOMDocumentType> documentType;
  if (SUCCEEDED(document->get_doctype(documentType.Out())) && documentType && !check.HasDocumentType()) {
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
