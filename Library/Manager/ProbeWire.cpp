#include "ProbeWire.h"

#include "PluginMetadata.h"
#include "PluginMetadataWriter.h"

#include "Platform/Resources.h"

#include <cstdint>
#include <memory>

namespace {

// Pixels of an icon larger than this are not carried (the framework asks for 48 by 48).
constexpr int kMaxIconSide = 256;

std::string Number(long long n) { return std::to_string(n); }

// A whole decimal number in [0, highest]; false for anything else.
bool ReadNumber(const std::string& text, long long highest, long long& n) {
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
class Reader {
public:
  explicit Reader(const ProbeWire::Fields& fields) : mFields(fields) {}
  bool Raw(std::string& field) {
    if (mnNext >= mFields.size())
      return false;
    field = mFields[mnNext++];
    return true;
  }
  bool Text(CString& text) {
    std::string field;
    if (!Raw(field))
      return false;
    text = ProbeWire::Text(field);
    return true;
  }
  bool Flag(bool& flag) {
    std::string text;
    if (!Raw(text) || (text != "0" && text != "1"))
      return false;
    flag = text == "1";
    return true;
  }
  bool Count(long long highest, long long& n) {
    std::string text;
    return Raw(text) && ReadNumber(text, highest, n);
  }
  bool AtEnd() const { return mnNext == mFields.size(); }

private:
  const ProbeWire::Fields& mFields;
  std::size_t mnNext = 0;
};

// An icon's size and pixels: "0" for none.
void AddIcon(ProbeWire::Fields& line, HICON icon) {
  int cx = 0, cy = 0;
  std::vector<BYTE> rgba;
  if (icon != nullptr && GetIconSize(icon, &cx, &cy) && cx > 0 && cy > 0 && cx <= kMaxIconSide &&
      cy <= kMaxIconSide) {
    rgba.resize(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy) * 4);
    if (!GetIconPixels(icon, rgba.data(), rgba.size()))
      rgba.clear();
  }
  if (rgba.empty()) {
    line.push_back("0");
    return;
  }
  line.push_back(Number(cx));
  line.push_back(Number(cy));
  // The pixels as they are: Join escapes what would end the field or the line.
  line.emplace_back(reinterpret_cast<const char*>(rgba.data()), rgba.size());
}

bool ReadIcon(Reader& fields, HICON& icon) {
  long long cx = 0, cy = 0;
  if (!fields.Count(kMaxIconSide, cx))
    return false;
  if (cx == 0)
    return true;
  std::string pixels;
  if (!fields.Count(kMaxIconSide, cy) || cy == 0 || !fields.Raw(pixels) ||
      pixels.size() != static_cast<std::size_t>(cx * cy * 4))
    return false;
  icon = CreateIconFromPixels(static_cast<int>(cx), static_cast<int>(cy), reinterpret_cast<const BYTE*>(pixels.data()));
  return icon != nullptr;
}

}  // namespace

namespace ProbeWire {

Fields FormatProbed(const PluginLoader::Probed& probed, const CString& reason) {
  Fields line;
  if (probed.record == nullptr) {
    line.push_back("0");
    line.push_back(Field(reason));
    return line;
  }
  const PluginMetadata& record = *probed.record;
  line.push_back("1");
  line.push_back(Field(record.GetName()));
  line.push_back(Field(record.GetDescription()));
  line.push_back(Field(record.GetCaptionText()));
  const std::set<CString> libraries = record.GetDLLNames();
  line.push_back(Number(static_cast<long long>(libraries.size())));
  for (const CString& library : libraries)
    line.push_back(Field(library));
  AddIcon(line, record.GetIcon());
  line.push_back(probed.givesNoObject ? "1" : "0");
  line.push_back(probed.hasFactory ? "1" : "0");
  line.push_back(probed.hasEntry ? "1" : "0");
  return line;
}

bool ParseProbed(const Fields& line, const CString& id, PluginLoader::Probed& probed, CString& reason) {
  using Writer = PluginMetadata::Writer;
  Reader fields(line);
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
  bool givesNoObject = false, hasFactory = false, hasEntry = false;
  const bool read = ReadIcon(fields, icon) && fields.Flag(givesNoObject) && fields.Flag(hasFactory) &&
                    fields.Flag(hasEntry) && fields.AtEnd();
  if (!read) {
    if (icon != nullptr)
      DestroyIcon(icon);
    return false;
  }
  record->SetIcon(icon);
  probed.record = record.release();
  probed.givesNoObject = givesNoObject;
  probed.hasFactory = hasFactory;
  probed.hasEntry = hasEntry;
  return true;
}

}  // namespace ProbeWire
