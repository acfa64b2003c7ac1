/*
 * Builds indented JSON text in one string while the caller supplies keys and values in document
 * order. Keys, values and opening brackets all pass through BeforeValue, which places the commas
 * and line breaks, so callers write no separators. The stack mOpen holds one flag per open
 * container, and its depth sets the indentation. The caller must balance each begin with its end
 * and follow each Key with one value or container.
 */
#include "Json.h"

#include <cstdio>

namespace {

void Escape(std::string& out, const std::string& utf8) {
  out += '"';
  // Unsigned, so the bytes of multi-byte UTF-8 characters (0x80 and up) are copied unchanged; as
  // negative values they would take the control-character branch.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          out += code;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

void JsonWriter::Newline() {
  msOut += '\n';
  msOut.append(mOpen.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
  // The value stays on its key's line, because Key has already placed the comma and the line
  // break.
  if (mbAfterKey) {
    mbAfterKey = false;
    return;
  }
  if (!mOpen.empty()) {
    if (mOpen.back())
      msOut += ',';
    mOpen.back() = true;
    Newline();
  }
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  msOut += '{';
  mOpen.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  // Read before the pop, which makes Newline indent the bracket at the outer depth. An empty
  // container closes on the same line, as {} or [].
  const bool members = mOpen.back();
  mOpen.pop_back();
  if (members)
    Newline();
  msOut += bracket;
  return *this;
}

JsonWriter& JsonWriter::EndObject() { return Close('}'); }

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  msOut += '[';
  mOpen.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() { return Close(']'); }

JsonWriter& JsonWriter::Key(const char* name) {
  BeforeValue();
  Escape(msOut, name);
  msOut += ": ";
  mbAfterKey = true;
  return *this;
}

JsonWriter& JsonWriter::Value(const CString& text) {
  BeforeValue();
  Escape(msOut, text.ToUtf8());
  return *this;
}

JsonWriter& JsonWriter::Value(const char* text) {
  BeforeValue();
  Escape(msOut, text);
  return *this;
}

JsonWriter& JsonWriter::Value(long long number) {
  BeforeValue();
  msOut += std::to_string(number);
  return *this;
}

JsonWriter& JsonWriter::Value(bool flag) {
  BeforeValue();
  msOut += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  msOut += "null";
  return *this;
}

JsonWriter& JsonWriter::Strings(const std::list<CString>& texts) {
  BeginArray();
  for (const CString& text : texts)
    Value(text);
  return EndArray();
}

JsonWriter& JsonWriter::Strings(const std::set<CString>& texts) {
  BeginArray();
  for (const CString& text : texts)
    Value(text);
  return EndArray();
}

std::string JsonWriter::Text() const { return mOpen.empty() ? msOut + "\n" : msOut; }
