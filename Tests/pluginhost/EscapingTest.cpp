// What pluginhost prints of text from outside: control characters and reordering marks as
// visible escapes (VisibleText.h), in its own table and as list and check print ids and file
// names.

#include "HostTest.h"
#include "VisibleText.h"

#include <gtest/gtest.h>

#include <string>

using namespace HostTest;

namespace {

struct EscapeCase {
  const char* name;
  const char* text;   // UTF-8
  const char* shown;  // UTF-8
};

const EscapeCase kEscapes[] = {
    {"PlainText", "plain text, \xC3\xA4 and \xE2\x82\xAC", "plain text, \xC3\xA4 and \xE2\x82\xAC"},
    {"Newline", "a\nb", "a\\x0Ab"},
    {"CarriageReturnAndTab", "a\rb\tc", "a\\x0Db\\x09c"},
    {"TitleSequence", "\x1B]0;title\x07", "\\x1B]0;title\\x07"},
    {"ClearScreen", "\x1B[2J", "\\x1B[2J"},
    {"Delete", "del\x7F", "del\\x7F"},
    {"C1Controls", "c1 \xC2\x85 \xC2\x9B \xC2\x80", "c1 \\x85 \\x9B \\x80"},
    {"NoBreakSpaceStays", "\xC2\xA0 stays", "\xC2\xA0 stays"},  // U+00A0 is not a control
    {"RightToLeftOverride", "abc\xE2\x80\xAE" "fdp.exe", "abc\\u202Efdp.exe"},
    {"EmbeddingsAndOverrides", "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D"},
    {"Isolates", "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
    {"MarksAndArabicLetterMark", "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200E\\u200F\\u061C"},
    {"ZeroWidthJoinerStays", "\xE2\x80\x8D zero-width joiner stays", "\xE2\x80\x8D zero-width joiner stays"},
    {"NextToTheIsolatesStays", "\xE2\x81\xA5 next to the isolates stays", "\xE2\x81\xA5 next to the isolates stays"},
    {"Empty", "", ""},
};

class VisibleTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(VisibleTextTest, EscapesWhatCouldMoveOrReorderTheText) {
  EXPECT_EQ(VisibleText(CString::FromUtf8(GetParam().text)).ToUtf8(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, VisibleTextTest, ::testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

bool HasRawControl(const std::string& output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(output[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F)
      return true;
    if (c == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) <= 0x9F)
      return true;
    if (output.compare(i, 3, "\xE2\x80\xAE") == 0)
      return true;
  }
  return false;
}

}  // namespace

// An id that would reverse the text and print a forged line of its own (XML admits no other C0
// control), and a file name that would set the terminal's colours and do the same: list and
// check show them escaped on the lines they belong to.
TEST(HostCommand, ListAndCheckShowOutsideTextEscaped) {
  AppFolder app;
  app.CopyLibrary(SAMPLE_CLOCK_LIBRARY, "libClock.so");
  LayOut(app, {{"good.xml", "good", "libClock.so"}});
  const std::string forged = "evil&#x9;&#x202E;&#xA;good.xml: registered&#x85;&#x7F;";
  app.Write("plugins/evil.xml", "<plugin id=\"" + forged + "\" active=\"yes\"><dll name=\"libNothere.so\"/></plugin>");
#ifndef _WIN32
  // A file name of the same kind, where the system allows it.
  app.Write("plugins/x\n\x1B[1mclock.xml: registered.xml", "<plugin");
#endif
  for (const char* command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const Result result = RunProcess(app.Host(), {command});
    EXPECT_FALSE(HasRawControl(result.output)) << result.output;
    EXPECT_FALSE(HasRawControl(result.errors)) << result.errors;
    EXPECT_FALSE(Contains("\n" + result.output, "\nclock.xml: registered")) << result.output;
  }
  const Result check = RunProcess(app.Host(), {"check"});
  EXPECT_TRUE(Contains(check.output, "(evil\\x09\\u202E\\x0Agood.xml: registered\\x85\\x7F)")) << check.output;
#ifndef _WIN32
  EXPECT_TRUE(Contains(check.output, "x\\x0A\\x1B[1mclock.xml: registered.xml: not read")) << check.output;
#endif
}
