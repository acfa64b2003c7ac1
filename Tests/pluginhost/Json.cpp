/*
 * Reads a JSON text into a tree of Json values by recursive descent and gives the tests short ways
 * to look into that tree. ParseJson hands the text to a JsonParser, whose Value calls itself for
 * members and items and uses Str and Literal for the leaves. They share the position i, which only
 * moves forward. A failed step returns false up through its callers to Parse, and ParseJson turns
 * that into a failed expectation.
 */
#include "Json.h"

#include <gtest/gtest.h>

namespace HostTest {

const Json& Json::operator[](const std::string& key) const {
  // Static, so the returned reference stays valid and lookups chain: p["icon"]["width"] on a value
  // without icon reads as 0.
  static const Json missing;
  auto found = members.find(key);
  return found != members.end() ? found->second : missing;
}

std::vector<std::string> Json::Texts() const {
  std::vector<std::string> texts;
  for (const Json& item : items)
    texts.push_back(item.text);
  return texts;
}

namespace {

class JsonParser {
public:
  explicit JsonParser(const std::string& text) : s(text) {}
  bool Parse(Json& value) {
    if (!Value(value))
      return false;
    Space();
    return i == s.size();
  }

private:
  void Space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
      ++i;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (s.compare(i, w.size(), w) != 0)
      return false;
    i += w.size();
    return true;
  }
  bool Str(std::string& out) {
    if (s[i] != '"')
      return false;
    for (++i; i < s.size(); ++i) {
      if (s[i] == '"') {
        ++i;
        return true;
      }
      if (s[i] == '\\') {
        if (++i >= s.size())
          return false;
        const char c = s[i];
        if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else if (c == 'u') {
          // i is on the u and the digits are at i + 1 to i + 4, so i + 4 must still be an index of
          // the text.
          if (i + 4 >= s.size())
            return false;
          out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
          i += 4;
        } else out += c;
      } else {
        out += s[i];
      }
    }
    return false;
  }
  bool Value(Json& v) {
    Space();
    if (i >= s.size())
      return false;
    const char c = s[i];
    if (c == '{') {
      v.kind = Json::Object;
      ++i;
      Space();
      // At the end of the text s[i] is the terminating null character, which matches no bracket,
      // so a text cut short fails here without a length check.
      if (s[i] == '}') return ++i, true;
      for (;;) {
        Space();
        std::string key;
        if (!Str(key)) return false;
        Space();
        if (s[i++] != ':') return false;
        if (!Value(v.members[key])) return false;
        Space();
        // After a comma the loop demands another key, so {"a":1,} is refused.
        if (s[i] == ',') { ++i; continue; }
        return s[i++] == '}';
      }
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++i;
      Space();
      if (s[i] == ']') return ++i, true;
      for (;;) {
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
        Space();
        if (s[i] == ',') { ++i; continue; }
        return s[i++] == ']';
      }
    }
    if (c == '"') return v.kind = Json::String, Str(v.text);
    if (Literal("true")) return v.kind = Json::Bool, v.flag = true, true;
    if (Literal("false")) return v.kind = Json::Bool, v.flag = false, true;
    if (Literal("null")) return v.kind = Json::Null, true;
    std::size_t used = 0;
    try {
      // For "12, 3]" stod reads 12 and sets used to 2; with no number at the start it throws,
      // which counts as a failed parse.
      v.number = std::stod(s.substr(i), &used);
    } catch (...) {
      return false;
    }
    v.kind = Json::Number;
    i += used;
    return true;
  }

  const std::string& s;
  std::size_t i = 0;
};

}  // namespace

Json ParseJson(const std::string& text) {
  Json value;
  EXPECT_TRUE(JsonParser(text).Parse(value)) << "not JSON:\n" << text;
  return value;
}

}  // namespace HostTest
