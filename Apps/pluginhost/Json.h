#pragma once
// A small JSON writer for pluginhost's --json output: objects, arrays, strings (escaped, UTF-8),
// numbers, booleans and null, with two-space indentation. One thread.

#include "Platform/String.h"

#include <list>
#include <set>
#include <string>
#include <vector>

class JsonWriter {
public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next value inside an object.
  JsonWriter& Key(const char* name);
  JsonWriter& Value(const CString& text);
  JsonWriter& Value(const char* text);
  JsonWriter& Value(const wchar_t* text) { return Value(CString(text)); }
  JsonWriter& Value(long long number);
  JsonWriter& Value(int number) { return Value(static_cast<long long>(number)); }
  JsonWriter& Value(bool flag);
  JsonWriter& Null();
  JsonWriter& Strings(const std::list<CString>& texts);
  JsonWriter& Strings(const std::set<CString>& texts);

  // The document so far, with a final line break once it is complete.
  std::string Text() const;

private:
  void BeforeValue();
  JsonWriter& Close(char bracket);
  void Newline();

  std::string msOut;
  // One entry per open container: whether it has members yet.
  std::vector<bool> mOpen;
  bool mbAfterKey = false;
};
