#include "ProbeWire.h"

#include "PluginMetadata.h"
#include "PluginMetadataWriter.h"

#include "Platform/Resources.h"

#include <cstdint>
#include <memory>

namespace {

// Pixels of an icon larger than this are not carried (the framework asks for 48 by 48).
constexpr int kMaxIconSide = 256;

const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

CString Base64(const std::vector<BYTE>& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (static_cast<std::uint32_t>(bytes[i]) << 16) |
                            (i + 1 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0u) |
                            (i + 2 < bytes.size() ? static_cast<std::uint32_t>(bytes[i + 2]) : 0u);
    text += kDigits[(n >> 18) & 63];
    text += kDigits[(n >> 12) & 63];
    text += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return CString::FromUtf8(text);
}

bool FromBase64(const CString& field, std::vector<BYTE>& bytes) {
  const std::string text = field.ToUtf8();
  if (text.size() % 4 != 0)
    return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const char* at = c == '\0' ? nullptr : std::char_traits<char>::find(kDigits, 64, c);
      if (c == '=' && k >= 2 && i + 4 == text.size()) {
        ++pad;
        n <<= 6;
        continue;
      }
      if (at == nullptr || pad != 0)
        return false;
      n = (n << 6) | static_cast<std::uint32_t>(at - kDigits);
    }
    bytes.push_back(static_cast<BYTE>(n >> 16));
    if (pad < 2)
      bytes.push_back(static_cast<BYTE>(n >> 8));
    if (pad < 1)
      bytes.push_back(static_cast<BYTE>(n));
  }
  return true;
}

CString Number(long long n) {
  CString text;
  text.Format(L"%lld", n);
  return text;
}

// A whole decimal number in [0, highest]; false for anything else.
bool ReadNumber(const CString& field, long long highest, long long& n) {
  const std::string text = field.ToUtf8();
  if (text.empty() || text.size() > 18)
    return false;
  n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    n = n * 10 + (c - '0');
  }
  return n <= highest;
}

// The fields in order, for ParseProbed.
class Fields {
public:
  explicit Fields(const std::vector<CString>& fields) : mFields(fields) {}
  bool Text(CString& text) {
    if (mnNext >= mFields.size())
      return false;
    text = mFields[mnNext++];
    return true;
  }
  bool Flag(bool& flag) {
    CString text;
    if (!Text(text) || (text != L"0" && text != L"1"))
      return false;
    flag = text == L"1";
    return true;
  }
  bool Count(long long highest, long long& n) {
    CString text;
    return Text(text) && ReadNumber(text, highest, n);
  }
  bool AtEnd() const { return mnNext == mFields.size(); }

private:
  const std::vector<CString>& mFields;
  std::size_t mnNext = 0;
};

// An icon's size and pixels: "0" for none.
void AddIcon(std::vector<CString>& line, HICON icon) {
  int cx = 0, cy = 0;
  std::vector<BYTE> rgba;
  if (icon != nullptr && GetIconSize(icon, &cx, &cy) && cx > 0 && cy > 0 && cx <= kMaxIconSide &&
      cy <= kMaxIconSide) {
    rgba.resize(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) * 4);
    if (!GetIconPixels(icon, rgba.data(), rgba.size()))
      rgba.clear();
  }
  if (rgba.empty()) {
    line.push_back(L"0");
    return;
  }
  line.push_back(Number(cx));
  line.push_back(Number(cy));
  line.push_back(Base64(rgba));
}

bool ReadIcon(Fields& fields, HICON& icon) {
  long long cx = 0, cy = 0;
  if (!fields.Count(kMaxIconSide, cx))
    return false;
  if (cx == 0)
    return true;
  CString pixels;
  std::vector<BYTE> rgba;
  if (!fields.Count(kMaxIconSide, cy) || cy == 0 || !fields.Text(pixels) || !FromBase64(pixels, rgba) ||
      rgba.size() != static_cast<std::size_t>(cx * cy * 4))
    return false;
  icon = CreateIconFromPixels(static_cast<int>(cx), static_cast<int>(cy), rgba.data());
  return icon != nullptr;
}

}  // namespace

namespace ProbeWire {

std::string Join(const std::vector<CString>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0)
      line += '\t';
    for (const char c : fields[i].ToUtf8()) {
      if (c == '\\')
        line += "\\\\";
      else if (c == '\t')
        line += "\\t";
      else if (c == '\n')
        line += "\\n";
      else if (c == '\r')
        line += "\\r";
      else
        line += c;
    }
  }
  return line;
}

bool Split(const std::string& line, std::vector<CString>& fields) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      parts.emplace_back();
    } else if (c != '\\') {
      parts.back() += c;
    } else {
      const char next = i + 1 < line.size() ? line[++i] : '\0';
      if (next == '\\')
        parts.back() += '\\';
      else if (next == 't')
        parts.back() += '\t';
      else if (next == 'n')
        parts.back() += '\n';
      else if (next == 'r')
        parts.back() += '\r';
      else
        return false;
    }
  }
  fields.clear();
  for (const std::string& part : parts)
    fields.push_back(CString::FromUtf8(part));
  return true;
}

std::vector<CString> FormatProbed(const PluginLoader::Probed& probed, const CString& reason) {
  std::vector<CString> line;
  if (probed.record == nullptr) {
    line.push_back(L"0");
    line.push_back(reason);
    return line;
  }
  const PluginMetadata& record = *probed.record;
  line.push_back(L"1");
  line.push_back(record.GetName());
  line.push_back(record.GetDescription());
  line.push_back(record.GetCaptionText());
  const std::set<CString> libraries = record.GetDLLNames();
  line.push_back(Number(static_cast<long long>(libraries.size())));
  line.insert(line.end(), libraries.begin(), libraries.end());
  AddIcon(line, record.GetIcon());
  line.push_back(probed.givesNoObject ? L"1" : L"0");
  line.push_back(probed.hasFactory ? L"1" : L"0");
  return line;
}

bool ParseProbed(const std::vector<CString>& line, const CString& id, PluginLoader::Probed& probed,
                 CString& reason) {
  using Writer = PluginMetadata::Writer;
  Fields fields(line);
  bool accepted = false;
  if (!fields.Flag(accepted))
    return false;
  if (!accepted) {
    CString text;
    if (!fields.Text(text) || !fields.AtEnd())
      return false;
    probed = PluginLoader::Probed();
    reason = text;
    return true;
  }
  auto record = std::make_unique<PluginMetadata>(id);
  CString name, description, caption;
  long long count = 0;
  if (!fields.Text(name) || !fields.Text(description) || !fields.Text(caption) || !fields.Count(1 << 16, count))
    return false;
  record->SetName(name);
  Writer::SetDescription(*record, description);
  record->SetCaptionText(caption);
  for (long long i = 0; i < count; ++i) {
    CString library;
    if (!fields.Text(library))
      return false;
    Writer::AddDLL(*record, library);
  }
  HICON icon = nullptr;
  bool givesNoObject = false, hasFactory = false;
  const bool read = ReadIcon(fields, icon) && fields.Flag(givesNoObject) && fields.Flag(hasFactory) && fields.AtEnd();
  if (!read) {
    if (icon != nullptr)
      DestroyIcon(icon);
    return false;
  }
  record->SetIcon(icon);
  probed.record = record.release();
  probed.givesNoObject = givesNoObject;
  probed.hasFactory = hasFactory;
  return true;
}

}  // namespace ProbeWire
