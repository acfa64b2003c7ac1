#pragma once
// A small reader for pluginhost's --json output: enough JSON for the tests to walk it.

#include <map>
#include <string>
#include <vector>

namespace HostTest {

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  // The member key, or a null value when there is none.
  const Json& operator[](const std::string& key) const;
  // The texts of the items of an array.
  std::vector<std::string> Texts() const;
};

// The value text holds; a text that is not JSON fails the running test.
Json ParseJson(const std::string& text);

}  // namespace HostTest
