/*
 * Pins down how CString formats, compares, searches, edits and converts text to and from UTF-8 and
 * UTF-16. Well-formed patterns mostly go through Fmt, while patterns that do not fit their
 * arguments come from a table whose one open expectation MismatchTable fills in before the
 * parameterised test uses it. Expected values that depend on the width of wchar_t branch on
 * kUtf16, and Scalar builds the matching text for characters above U+FFFF. The tests share no
 * string; the process-wide C locale is changed by one of them, which sets it to "C" when it ends.
 */
#include "Platform/String.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Formats into a fresh string, so no expectation depends on earlier content. The result is
// returned by value because s ends with the call.
template <typename... Args>
std::wstring Fmt(const wchar_t* pattern, const Args&... args) {
  CString s;
  s.Format(pattern, args...);
  return s.Str();
}

// Reduces a comparison result to -1, 0 or 1, so that tests rely on its sign and not on its size.
int Sign(int v) { return (v > 0) - (v < 0); }

// wchar_t has 16 bits on Windows (UTF-16, a character above U+FFFF is a surrogate pair) and 32
// bits elsewhere (one unit per character).
constexpr bool kUtf16 = sizeof(wchar_t) == 2;

// The wide form of one Unicode scalar value.
std::wstring Scalar(std::uint32_t c) {
  std::wstring s;
  // Example for U+1F600: less 0x10000 it is 0xF600, whose upper bits (0x3D) give the high
  // surrogate 0xD83D and whose low ten bits (0x200) give the low one, 0xDE00. The value is not
  // checked, so callers must leave out surrogates and anything above U+10FFFF.
  if (kUtf16 && c > 0xFFFF) {
    s.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
    s.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    s.push_back(static_cast<wchar_t>(c));
  }
  return s;
}

// ---- Format: well-formed patterns -------------------------------------------------------------

TEST(StringFormat, Integers) {
  EXPECT_EQ(L"42", Fmt(L"%d", 42));
  EXPECT_EQ(L"-7", Fmt(L"%i", -7));
  EXPECT_EQ(L"0000beef", Fmt(L"%08x", 0xBEEFu));
  EXPECT_EQ(L"BEEF", Fmt(L"%X", 0xBEEF));
  EXPECT_EQ(L"17", Fmt(L"%o", 15));
  EXPECT_EQ(L"0x1f", Fmt(L"%#x", 31));
  EXPECT_EQ(L"42   |", Fmt(L"%-5d|", 42));
  EXPECT_EQ(L"   42|", Fmt(L"%5d|", 42));
  EXPECT_EQ(L"+5", Fmt(L"%+d", 5));
  EXPECT_EQ(L"00042", Fmt(L"%.5d", 42));
  EXPECT_EQ(L"   42", Fmt(L"%*d", 5, 42));
  // A negative '*' width means left-justified in its absolute value, as if the pattern had a '-'
  // flag.
  EXPECT_EQ(L"42   ", Fmt(L"%*d", -5, 42));
  // Precision and width work in turn: 7 becomes "007" for precision 3, then gets two spaces to
  // fill width 5.
  EXPECT_EQ(L"  007", Fmt(L"%*.*d", 5, 3, 7));
  EXPECT_EQ(L"100%", Fmt(L"%d%%", 100));
  EXPECT_EQ(L"%", Fmt(L"%%"));
}

TEST(StringFormat, IntegersWrapToTheLengthModifier) {
  // The bits are reread in the type the conversion names: 0xE0001234 is 3758101044 unsigned, and
  // less 2^32 that is -536866252.
  EXPECT_EQ(L"-536866252", Fmt(L"%d", 0xE0001234u));
  EXPECT_EQ(L"e0001234", Fmt(L"%x", 0xE0001234u));
  EXPECT_EQ(L"3758101044", Fmt(L"%u", 0xE0001234u));
  EXPECT_EQ(L"4294967295", Fmt(L"%u", -1));
  EXPECT_EQ(L"ffffffff", Fmt(L"%x", -1));
  EXPECT_EQ(L"-1", Fmt(L"%ld", 0xFFFFFFFFu));  // long is 32 bits in these patterns
  // Only the low 16 bits count for 'h' and the low 8 for 'hh', so 0xFFFF and 255 both read as -1
  // when signed.
  EXPECT_EQ(L"-1", Fmt(L"%hd", 0xFFFF));
  EXPECT_EQ(L"65535", Fmt(L"%hu", -1));
  EXPECT_EQ(L"-1", Fmt(L"%hhd", 255));
  EXPECT_EQ(L"1311768467463790320", Fmt(L"%I64d", 0x123456789ABCDEF0LL));
  EXPECT_EQ(L"-9223372036854775808", Fmt(L"%lld", INT64_MIN));
  EXPECT_EQ(L"18446744073709551615", Fmt(L"%llu", UINT64_MAX));
  EXPECT_EQ(L"18446744073709551615", Fmt(L"%I64u", UINT64_MAX));
  // I32 keeps the low 32 bits of a 64-bit argument, here all ones, hence -1.
  EXPECT_EQ(L"-1", Fmt(L"%I32d", UINT64_MAX));
  // The value needs more than 32 bits, so this line and the next expect a 64-bit size_t.
  EXPECT_EQ(L"5000000000", Fmt(L"%zu", static_cast<std::size_t>(5000000000ULL)));
  EXPECT_EQ(L"5000000000", Fmt(L"%Iu", static_cast<std::size_t>(5000000000ULL)));
  EXPECT_EQ(L"705032704", Fmt(L"%d", 5000000000LL));  // truncated to 32 bits, like printf
}

TEST(StringFormat, Strings) {
  const CString name(L"Plug\u00e9");
  const std::wstring std(L"std");
  wchar_t buffer[] = L"buf";
  EXPECT_EQ(L"[Plug\u00e9]", Fmt(L"[%s]", name));
  EXPECT_EQ(L"literal", Fmt(L"%s", L"literal"));
  EXPECT_EQ(L"std buf", Fmt(L"%s %ls", std, buffer));
  EXPECT_EQ(L"wide", Fmt(L"%ws", L"wide"));
  // Narrow arguments are read as UTF-8: the two bytes C3 BC become the single character U+00FC.
  EXPECT_EQ(L"narrow \u00fc", Fmt(L"%S", "narrow \xc3\xbc"));
  EXPECT_EQ(L"narrow", Fmt(L"%hs", "narrow"));
  EXPECT_EQ(L"abc", Fmt(L"%.3s", L"abcdef"));
  // Three characters take four bytes here. The literal is split because "def" are hex digits and
  // would otherwise be swallowed by the \xbc escape.
  EXPECT_EQ(L"ab\u00fc", Fmt(L"%.3S", "ab\xc3\xbc" "def"));  // precision counts characters
  EXPECT_EQ(L"   ab|ab   |", Fmt(L"%5s|%-5s|", L"ab", L"ab"));
  EXPECT_EQ(L"(null)", Fmt(L"%s", static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(L"(null)", Fmt(L"%S", static_cast<const char*>(nullptr)));
  EXPECT_EQ(L"(null)", Fmt(L"%s", nullptr));
  EXPECT_EQ(L"", Fmt(L"%s", L""));
}

TEST(StringFormat, PrecisionNeverReadsPastIt) {
  // Arrays without a terminator: a precision bounds what is read (ASan reports any overread).
  const wchar_t wide[3] = {L'a', L'b', L'c'};
  const char narrow[3] = {'x', 'y', 'z'};
  // The casts hand over plain pointers, so the array's length is not part of the argument's type
  // and the precision is the only bound on the read.
  EXPECT_EQ(L"abc", Fmt(L"%.3s", static_cast<const wchar_t*>(wide)));
  EXPECT_EQ(L"xyz", Fmt(L"%.3S", static_cast<const char*>(narrow)));
}

TEST(StringFormat, CharactersPointersAndFloats) {
  EXPECT_EQ(L"x", Fmt(L"%c", L'x'));
  EXPECT_EQ(L"\u00e9", Fmt(L"%lc", static_cast<wchar_t>(0xE9)));
  EXPECT_EQ(L"A", Fmt(L"%c", 65));
  EXPECT_EQ(L"  z", Fmt(L"%3c", 'z'));
  // A value that is no Unicode character, be it a surrogate or negative, still prints one
  // character, U+FFFD, rather than nothing.
  EXPECT_EQ(L"\uFFFD", Fmt(L"%c", 0xD800));
  EXPECT_EQ(L"\uFFFD", Fmt(L"%c", -5));
  // The conversion decides, not the argument's type: the same 'A' would print as a letter under
  // %c.
  EXPECT_EQ(L"65", Fmt(L"%d", 'A'));
  EXPECT_EQ(L"3.14", Fmt(L"%.2f", 3.14159));
  EXPECT_EQ(L"  2.50", Fmt(L"%6.2f", 2.5));
  EXPECT_EQ(L"1.000000e+03", Fmt(L"%e", 1000.0));
  EXPECT_EQ(L"0.0001", Fmt(L"%g", 0.0001));
  EXPECT_EQ(L"2.000000", Fmt(L"%f", 2));  // an integer for a floating conversion is converted
  int object = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(&object);
  wchar_t expected[32];
  // The address differs from run to run, so the expectation is computed: upper-case hex,
  // zero-padded to two digits for each byte of a pointer, with no 0x prefix. A null pointer below
  // has the same width, all zeros.
  std::swprintf(expected, 32, L"%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(address));
  EXPECT_EQ(expected, Fmt(L"%p", &object));
  EXPECT_EQ(std::wstring(2 * sizeof(void*), L'0'), Fmt(L"%p", nullptr));
}

// Widths and precisions count wide characters, so on Windows a character above U+FFFF counts
// twice there, as in the system's own printf; a narrow string's precision never splits a pair.
TEST(StringFormat, WidthsAndPrecisionsCountWideCharacters) {
  const std::wstring smile = Scalar(0x1F600);
  // With 16-bit units the character already fills two of the four columns, leaving two spaces;
  // with 32-bit units it fills one, leaving three.
  EXPECT_EQ(std::wstring(kUtf16 ? 2 : 3, L' ') + smile + L"|", Fmt(L"%4s|", smile.c_str()));
  EXPECT_EQ(smile + std::wstring(kUtf16 ? 1 : 2, L' ') + L"|", Fmt(L"%-3s|", smile.c_str()));
  EXPECT_EQ(kUtf16 ? smile : smile + L"x", Fmt(L"%.2s", (smile + L"xy").c_str()));
  const char* narrow = "\xf0\x9f\x98\x80x";
  // A precision of 1 has no room for a surrogate pair, so on Windows the character is left out
  // whole instead of being halved.
  EXPECT_EQ(kUtf16 ? std::wstring() : smile, Fmt(L"%.1hs", narrow));
  // Precision 2 takes just the pair on Windows but also the 'x' elsewhere; cutting to the length
  // of smile checks the common part.
  EXPECT_EQ(smile, Fmt(L"%.2hs", narrow).substr(0, smile.size()));
  EXPECT_EQ(smile + L"x", Fmt(L"%.3hs", narrow));
  // The width is one more than the units the character takes, so one space is expected on both
  // systems.
  EXPECT_EQ(L" " + smile, Fmt(L"%*c", kUtf16 ? 3 : 2, 0x1F600));  // %c of a value above U+FFFF
  EXPECT_EQ(L"\uFFFD", Fmt(L"%c", 0xD800));                        // a surrogate alone is no character
}

TEST(StringFormat, AppendFormatAndSelfArgument) {
  CString s(L"a");
  s.AppendFormat(L"-%d-%s", 1, L"b");
  EXPECT_EQ(L"a-1-b", s.Str());
  // Both arguments refer to the text being replaced, so the result has to be complete before the
  // old text goes; otherwise the second %s would read changed or freed memory.
  s.Format(L"%s%s", s, s);  // formatting from the string itself
  EXPECT_EQ(L"a-1-ba-1-b", s.Str());
}

// ---- Format: patterns that do not fit their arguments -----------------------------------------

struct MismatchCase {
  // One pattern with its argument list and the expected text. A null expected text means the
  // address of gUntouched, which is known only at run time and is set by MismatchTable.
  const wchar_t* pattern;
  std::vector<Platform::FormatArg> args;
  const wchar_t* expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the pattern in its
// messages; without it the parameter would appear as raw bytes.
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << CString(c.pattern).ToUtf8(); }

class StringFormatMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(StringFormatMismatch, RendersWhatItCan) {
  const MismatchCase& c = GetParam();
  // The old content must be gone afterwards: FormatList replaces the text and does not append to
  // it.
  CString s(L"previous");
  // An empty list is passed as a null pointer with a count of 0, so that form is covered too.
  s.FormatList(c.pattern, c.args.empty() ? nullptr : c.args.data(), c.args.size());
  EXPECT_EQ(std::wstring(c.expected), s.Str()) << "pattern: " << CString(c.pattern).ToUtf8();
}

// At namespace scope so that the table and MismatchTable can take the same address. The table also
// offers it to %hn, which must not write to it.
int gUntouched = 12345;

// Flags and width still hold for an argument of the wrong kind, though text is padded with spaces
// even under a '0' flag: "%08x" with "text" gives four spaces and the word. A null pointer follows
// the conversion instead: 0 for %lld, "(null)" for %s.
const MismatchCase kMismatchCases[] = {
    // An argument of the wrong kind prints in its own kind's form.
    {L"%s", {Platform::FormatArg(42)}, L"42"},
    {L"[%5s]", {Platform::FormatArg(-3)}, L"[   -3]"},
    {L"%s", {Platform::FormatArg(7u)}, L"7"},
    {L"%s", {Platform::FormatArg(1.5)}, L"1.5"},
    {L"%s", {Platform::FormatArg(L'q')}, L"q"},
    {L"%d", {Platform::FormatArg(L"text")}, L"text"},
    {L"%08x", {Platform::FormatArg(L"text")}, L"    text"},
    {L"%d", {Platform::FormatArg("narrow")}, L"narrow"},
    {L"%c", {Platform::FormatArg(L"str")}, L"str"},
    {L"%d", {Platform::FormatArg(2.5)}, L"2.5"},
    {L"%f", {Platform::FormatArg(L"x")}, L"x"},
    {L"%lld", {Platform::FormatArg(nullptr)}, L"0"},
    {L"%s", {Platform::FormatArg(nullptr)}, L"(null)"},
    {L"%s", {Platform::FormatArg(static_cast<const void*>(&gUntouched))}, nullptr},  // address, never read
    // Too few arguments: the conversions without one print as written.
    {L"%s%s%s", {Platform::FormatArg(L"one")}, L"one%s%s"},
    {L"%d and %-08.3ls", {}, L"%d and %-08.3ls"},
    {L"%*d", {Platform::FormatArg(5)}, L"%*d"},
    {L"%*d", {}, L"%*d"},
    {L"%.*f", {Platform::FormatArg(2)}, L"%.*f"},
    // A '*' argument that is no integer gives no width.
    {L"[%*d]", {Platform::FormatArg(L"w"), Platform::FormatArg(3)}, L"[3]"},
    // Broken and unsupported conversions print as written and take no argument.
    {L"50%", {Platform::FormatArg(1)}, L"50%"},
    {L"abc%-08.", {}, L"abc%-08."},
    {L"%n%d", {Platform::FormatArg(9)}, L"%n9"},
    {L"%hn|%lln", {Platform::FormatArg(&gUntouched)}, L"%hn|%lln"},
    {L"%y%d", {Platform::FormatArg(4)}, L"%y4"},
    {L"%I64", {Platform::FormatArg(4)}, L"%I64"},
    {L"%I", {}, L"%I"},
    {L"%ll", {}, L"%ll"},
    // Extra arguments are ignored.
    {L"%d", {Platform::FormatArg(1), Platform::FormatArg(L"x")}, L"1"},
    {L"", {Platform::FormatArg(1)}, L""},
};

// Works on a copy, since the table is const, and completes the row whose expected text is null.
std::vector<MismatchCase> MismatchTable() {
  std::vector<MismatchCase> cases(std::begin(kMismatchCases), std::end(kMismatchCases));
  for (MismatchCase& c : cases) {
    if (c.expected) continue;
    // A pointer given to %s prints its address and is never read through.
    static wchar_t address[32];
    std::swprintf(address, 32, L"%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&gUntouched)));
    // The row keeps only a pointer, which stays valid after the return because the buffer is
    // static. One buffer is enough, as such rows all expect the same address.
    c.expected = address;
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, StringFormatMismatch, ::testing::ValuesIn(MismatchTable()));

TEST(StringFormat, PercentNNeverWrites) {
  int target = 77;
  CString s;
  // The pointers are real ones, so a conversion that stored its count would change target. Each
  // conversion must come out as written instead.
  s.Format(L"%n%hhn%ln%lln", &target, &target, &target, &target);
  EXPECT_EQ(77, target);
  EXPECT_EQ(L"%n%hhn%ln%lln", s.Str());
}

TEST(StringFormat, HugeWidthsAndPrecisionsAreLimited) {
  // The numbers are chosen to break careless parsing: 2147483648 is one more than a 32-bit int
  // holds, 4294967296 would wrap to 0 in 32 bits, and the twenty nines exceed 64 bits as well.
  const wchar_t* patterns[] = {L"%999999999d", L"%.999999999d", L"%2147483648s", L"%99999999999999999999f",
                               L"%.4294967296e", L"%*d", L"%.*s"};
  for (const wchar_t* pattern : patterns) {
    CString s;
    // The same two integers serve all patterns: the '*' forms take 1 as the width or precision and
    // 2 as the value, the others print 1 and ignore the rest.
    s.Format(pattern, 1, 2);
    EXPECT_GT(s.GetLength(), 0) << CString(pattern).ToUtf8();
    // Leaves room for a width and a precision of 4096 each, plus 400 characters for the digits,
    // sign and exponent of a number.
    EXPECT_LE(s.GetLength(), 2 * 4096 + 400) << CString(pattern).ToUtf8();
  }
  CString big;
  // Shows the limit exactly: a width of 2^30 is cut to 4096, not dropped.
  big.Format(L"%*d", 1 << 30, 1);
  EXPECT_EQ(4096, big.GetLength());
  // 1e308 has 309 digits before the point, so with the point and 4096 decimals it comes to at most
  // 4406 characters, below the bound of 4496.
  big.Format(L"%.*f", 1 << 30, 1e308);
  EXPECT_LT(big.GetLength(), 4096 + 400);
}

TEST(StringFormat, EveryPrefixOfAPatternIsSafe) {
  // Cut a dense pattern at every position and give it too few and mismatched arguments.
  const std::wstring pattern = L"%-+ #08.3I64x%*.*ls%hhd%zu%lc%%%p%.2f%S%I32X%ws%";
  // The bound is inclusive, so both the empty pattern and the whole one are run.
  for (std::size_t n = 0; n <= pattern.size(); ++n) {
    const std::wstring cut = pattern.substr(0, n);
    CString s;
    // No text is expected from these four calls; they pass if nothing crashes or reads out of
    // bounds. They give mismatched arguments, none at all, more than the pattern can use, and null
    // pointers for every conversion.
    s.Format(cut.c_str(), L"a", 2.5, "n", -1);
    s.Format(cut.c_str());
    s.Format(cut.c_str(), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    s.Format(cut.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  CString s;
  s.FormatList(L"%d", nullptr, 3);  // a null list counts as empty
  EXPECT_EQ(L"%d", s.Str());
  // A null pattern formats as an empty one and so clears the "%d" left by the call above.
  s.Format(nullptr, 1);
  EXPECT_TRUE(s.IsEmpty());
}

// ---- Comparison and search ------------------------------------------------------------------

TEST(String, CompareIsOrdinal) {
  EXPECT_EQ(0, CString(L"abc").Compare(L"abc"));
  EXPECT_LT(CString(L"B").Compare(L"a"), 0);  // upper case sorts first in code unit order
  EXPECT_GT(CString(L"abc").Compare(L"ab"), 0);
  EXPECT_LT(CString(L"").Compare(L"a"), 0);
  // A null argument compares as an empty string.
  EXPECT_EQ(0, CString(L"").Compare(nullptr));
  // Code units: in UTF-16 the pair of U+1F600 starts with a unit below U+FFFF.
  EXPECT_EQ(kUtf16 ? -1 : 1, Sign(CString(Scalar(0x1F600)).Compare(L"\uFFFF")));
  EXPECT_TRUE(CString(L"a") < CString(L"b"));
  EXPECT_TRUE(CString(L"b") > CString(L"a"));
  EXPECT_TRUE(CString(L"x") == L"x");
  EXPECT_TRUE(L"x" != CString(L"y"));
  // The set orders its keys with operator<, so this checks that it agrees with Compare: A (0x41),
  // B (0x42), a (0x61), b (0x62).
  std::set<CString> ordered = {L"b", L"B", L"a", L"A"};
  std::vector<CString> expected = {L"A", L"B", L"a", L"b"};
  EXPECT_EQ(expected, std::vector<CString>(ordered.begin(), ordered.end()));
}

TEST(String, CompareNoCaseFoldsIndependentlyOfTheLocale) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
  };
  // sign is the expected result of a against b. The Greek greeting differs only by an accent,
  // which folding keeps: capital epsilon folds to U+03B5, which sorts after the accented U+03AD,
  // hence 1. In the sharp s row U+00DF is compared with a single 's' (0x73), hence 1 again.
  const Case cases[] = {
      {L"Plugin.XML", L"plugin.xml", 0},
      {L"\u00c4RGER", L"\u00e4rger", 0},          // Latin-1
      {L"\u0141\u00d3D\u0179", L"\u0142\u00f3d\u017a", 0},  // Latin Extended-A
      {L"\u0178", L"\u00ff", 0},
      {L"\u039a\u0391\u039b\u0397\u039c\u0395\u03a1\u0391", L"\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1", 1},
      {L"\u03a3\u039f\u03a6\u039f\u03a3", L"\u03c3\u03bf\u03c6\u03bf\u03c2", 0},  // final sigma
      {L"\u041f\u0420\u0418\u0412\u0415\u0422 \u0401", L"\u043f\u0440\u0438\u0432\u0435\u0442 \u0451", 0},
      {L"a", L"B", -1},
      {L"[", L"a", -1},  // compared after folding: '[' (0x5B) < 'a'
      {L"abc", L"ABCD", -1},
      {L"\u00df", L"ss", 1},  // no multi-character folds
      {L"", nullptr, 0},
  };
  for (const char* locale : {"C", "C.UTF-8", "tr_TR.UTF-8"}) {
    std::setlocale(LC_ALL, locale);  // may fail; the result must not depend on it either way
    for (const Case& c : cases) {
      EXPECT_EQ(c.sign, Sign(CString(c.a).CompareNoCase(c.b))) << CString(c.a).ToUtf8() << " / " << locale;
      if (c.b) {
        // Swapping the operands must flip the sign, as sorting needs. The row with a null b is
        // left out here.
        EXPECT_EQ(-c.sign, Sign(CString(c.b).CompareNoCase(c.a)));
      }
    }
    // Turkish rules would lower 'I' to the dotless U+0131 and make the two differ.
    EXPECT_EQ(0, CString(L"I").CompareNoCase(L"i"));  // no Turkish dotless i, whatever the locale
  }
  // The locale belongs to the whole process, so it is set back for the tests that run later.
  std::setlocale(LC_ALL, "C");
}

TEST(String, UpperAndLower) {
  CString s(L"Gr\u00fc\u00dfe \u03a3\u03bf\u03c6\u03af\u03b1 \u0416\u0438\u0437\u043d\u044c 1-a");
  // Mapping is one character to one character: the sharp s stays as it is instead of becoming
  // "SS", and the accented iota keeps its accent (U+03AF to U+038A). Each call gets a copy, so s
  // keeps its mixed case for the next line.
  EXPECT_EQ(L"GR\u00dc\u00dfE \u03a3\u039f\u03a6\u038a\u0391 \u0416\u0418\u0417\u041d\u042c 1-A", CString(s).MakeUpper().Str());
  EXPECT_EQ(L"gr\u00fc\u00dfe \u03c3\u03bf\u03c6\u03af\u03b1 \u0436\u0438\u0437\u043d\u044c 1-a", CString(s).MakeLower().Str());
}

TEST(String, FindClampsItsStart) {
  const CString s(L"a.b.c");
  EXPECT_EQ(1, s.Find(L'.'));
  EXPECT_EQ(3, s.Find(L'.', 2));
  // A negative start counts as 0, and a start at or beyond the length finds nothing.
  EXPECT_EQ(1, s.Find(L'.', -10));
  EXPECT_EQ(-1, s.Find(L'.', 5));
  EXPECT_EQ(-1, s.Find(L'.', 1000));
  EXPECT_EQ(2, s.Find(L"b.c"));
  // From index 3 only ".c" is left, so the match at 2 is out of reach.
  EXPECT_EQ(-1, s.Find(L"b.c", 3));
  EXPECT_EQ(-1, s.Find(L"zz"));
  // A null search text is never found, unlike the empty one below, which matches at once at index
  // 0.
  EXPECT_EQ(-1, s.Find(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(0, s.Find(L""));
  EXPECT_EQ(3, s.ReverseFind(L'.'));
  EXPECT_EQ(-1, s.ReverseFind(L'x'));
  EXPECT_EQ(-1, CString().Find(L'a'));
}

TEST(String, LeftMidRightClamp) {
  const CString s(L"abcdef");
  struct Case {
    CString got;
    const wchar_t* expected;
  };
  // A negative start moves to 0 without shortening the count, so Mid(-2, 3) gives "abc" and not
  // "a". Mid(3, INT32_MAX) would overflow if start and count were added as ints; the count has to
  // be held against the characters that are left.
  const Case cases[] = {
      {s.Left(2), L"ab"},      {s.Left(0), L""},        {s.Left(-1), L""},     {s.Left(100), L"abcdef"},
      {s.Mid(2), L"cdef"},     {s.Mid(-3), L"abcdef"},  {s.Mid(6), L""},       {s.Mid(99), L""},
      {s.Mid(1, 2), L"bc"},    {s.Mid(4, 100), L"ef"},  {s.Mid(-2, 3), L"abc"}, {s.Mid(2, -1), L""},
      {s.Mid(10, 2), L""},     {s.Mid(3, INT32_MAX), L"def"},
      {s.Right(2), L"ef"},     {s.Right(0), L""},       {s.Right(-4), L""},    {s.Right(100), L"abcdef"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.got.Str());
}

TEST(String, EditingMembers) {
  CString s(L" \t trim me \r\n");
  EXPECT_EQ(L"trim me", s.Trim().Str());
  EXPECT_EQ(L"", CString(L"   ").Trim().Str());
  CString r(L"a-b-c");
  // Inserted text is not searched again; otherwise replacing "-" by "--" would never end. The
  // return value is the number of replacements.
  EXPECT_EQ(2, r.Replace(L"-", L"--"));
  EXPECT_EQ(L"a--b--c", r.Str());
  // A null replacement deletes the matches.
  EXPECT_EQ(2, r.Replace(L"--", nullptr));
  EXPECT_EQ(L"abc", r.Str());
  // An empty search text matches nothing here, so the string is left alone.
  EXPECT_EQ(0, r.Replace(L"", L"x"));
  EXPECT_EQ(0, r.Replace(L"q", L"x"));
  r.SetAt(1, L'B');
  // Writes outside 0 to length - 1 are ignored: neither -1 nor 3, the terminator's place, changes
  // or lengthens the three characters.
  r.SetAt(-1, L'X');
  r.SetAt(3, L'X');
  EXPECT_EQ(L"aBc", r.Str());
  EXPECT_EQ(L'B', r[1]);
  // Reading out of range yields 0 instead of failing.
  EXPECT_EQ(0, r.GetAt(3));
  EXPECT_EQ(0, r.GetAt(-1));
  EXPECT_EQ(L"xxx", CString(L'x', 3).Str());
  EXPECT_EQ(L"", CString(L'x', -1).Str());
  EXPECT_EQ(L"ab", CString(L"abc", 2).Str());
  // The count is not trusted when the pointer is null: the result is empty.
  EXPECT_EQ(L"", CString(nullptr, 5).Str());
  EXPECT_STREQ(L"", CString(static_cast<const wchar_t*>(nullptr)).GetString());
  EXPECT_EQ(L"ab!c", (CString(L"a") + L"b" + L'!' + CString(L"c")).Str());
  CString self(L"abc");
  self = self.GetString() + 1;  // assignment from its own buffer
  EXPECT_EQ(L"bc", self.Str());
}

TEST(String, GetBufferAndReleaseBuffer) {
  CString s(L"ab");
  // The argument counts characters without the terminator. After writing through the pointer,
  // ReleaseBuffer has to be called so that the string learns its new length.
  wchar_t* buffer = s.GetBuffer(10);
  ASSERT_NE(nullptr, buffer);
  std::wcscpy(buffer, L"0123456789");  // ten characters and the terminator fit
  s.ReleaseBuffer();
  EXPECT_EQ(L"0123456789", s.Str());
  buffer = s.GetBuffer(20);
  buffer[3] = 0;
  // A length of -1, like no argument, means measuring up to the first terminator, here the one
  // just written at index 3.
  s.ReleaseBuffer(-1);
  EXPECT_EQ(L"012", s.Str());
  s.GetBuffer(0);
  // An explicit length cuts the text without any terminator being written by the caller: "012"
  // becomes "01".
  s.ReleaseBuffer(2);
  EXPECT_EQ(L"01", s.Str());
  s.GetBuffer(0);
  s.ReleaseBuffer(50);  // longer than the buffer: clamped
  EXPECT_EQ(L"01", s.Str());
  CString empty;
  EXPECT_EQ(0, *empty.GetBuffer(0));
  empty.ReleaseBuffer();
  EXPECT_TRUE(empty.IsEmpty());
}

// ---- UTF-8 ----------------------------------------------------------------------------------

TEST(StringUtf8, RoundTripOfEveryPlane) {
  std::wstring all;
  // Takes every code point below U+3000, where the encoded length changes from one to two and then
  // three bytes, and then every 97th, which still reaches all planes but keeps the text short.
  for (std::uint32_t c = 1; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 97)) {
    // Surrogates have no UTF-8 form and would come back as U+FFFD, breaking the round trip.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    all += Scalar(c);
  }
  // Keeps the last code point in the text whatever step the loop uses.
  all += Scalar(0x10FFFF);
  const CString s(all);
  EXPECT_EQ(all, CString::FromUtf8(s.ToUtf8()).Str());
  EXPECT_EQ("\xe2\x82\xac \xf0\x9f\x98\x80 \xc3\xa9 \x7f", CString(L"\u20ac \U0001F600 \u00e9 \x7f").ToUtf8());
}

TEST(StringUtf8, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    const wchar_t* expected;
  };
  // A cut-off sequence that was valid so far gives one U+FFFD, as F0 9F 98 does. A byte that
  // cannot go on with the sequence starts afresh: after E0, 80 is not allowed, so E0 80 AF gives
  // three.
  const Case cases[] = {
      {"a\x80" "b", L"a\uFFFDb"},                           // lone continuation byte
      {"\xc3", L"\uFFFD"},                                  // truncated at the end
      {"\xc3(", L"\uFFFD("},                                // interrupted sequence
      {"\xc0\xaf", L"\uFFFD\uFFFD"},                        // overlong
      {"\xe0\x80\xaf", L"\uFFFD\uFFFD\uFFFD"},              // overlong three-byte form
      {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"},              // encoded surrogate
      {"\xf4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},    // above U+10FFFF
      {"\xf0\x9f\x98", L"\uFFFD"},                          // truncated four-byte sequence
      {"\xe2\x82" "x", L"\uFFFDx"},
      {"\xff\xfe", L"\uFFFD\uFFFD"},
      {std::string("a\0b", 3), L"a"},                       // only via the counted form below
  };
  for (const Case& c : cases) {
    // Passing c_str() drops the length, so reading stops at the first zero byte; that is why the
    // last row expects only "a".
    EXPECT_EQ(c.expected, CString::FromUtf8(c.bytes.c_str()).Str()) << c.bytes;
  }
  EXPECT_EQ(std::wstring(L"a\0b", 3), CString::FromUtf8(std::string("a\0b", 3)).Str());
  EXPECT_EQ(L"", CString::FromUtf8(static_cast<const char*>(nullptr)).Str());
}

TEST(StringUtf8, UnencodableUnitsBecomeReplacementCharacters) {
  const std::string replacement = "\xef\xbf\xbd";
  std::wstring bad;
  if (kUtf16) {
    // Surrogates that are not a high one followed by a low one.
    for (unsigned unit : {0xDE00u, 0xD83Du, 0x41u, 0xDBFFu, 0xD800u}) bad.push_back(static_cast<wchar_t>(unit));
    // In order: a low surrogate alone, a high one followed by 'A', the 'A' itself, a high one
    // followed by another high one, and a high one at the end. Only the 'A' survives.
    EXPECT_EQ(replacement + replacement + "A" + replacement + replacement, CString(bad).ToUtf8());
  } else {
    // With 32-bit units the two halves of U+1F600 are not joined into one character; each is
    // replaced on its own, as are the values beyond U+10FFFF.
    for (unsigned long unit : {0xD83Dul, 0xDE00ul, 0x110000ul, 0xFFFFFFFFul}) bad.push_back(static_cast<wchar_t>(unit));
    EXPECT_EQ(replacement + replacement + replacement + replacement, CString(bad).ToUtf8());
  }
}

TEST(StringUtf8, CharactersAboveTheBasicPlaneAreOneCharacter) {
  // U+1F600 and U+10FFFF: four bytes each, a pair of units on Windows.
  const std::string bytes = "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf";
  const CString text = CString::FromUtf8(bytes);
  EXPECT_EQ(Scalar(0x1F600) + Scalar(0x10FFFF), text.Str());
  // GetLength counts wchar_t units, not characters, so two characters give 4 on Windows.
  EXPECT_EQ(kUtf16 ? 4 : 2, text.GetLength());
  EXPECT_EQ(bytes, text.ToUtf8());
}

// ---- UTF-16 ---------------------------------------------------------------------------------

// The same units on every system, whatever the width of wchar_t.
TEST(StringUtf16, CharactersAboveTheBasicPlaneArePairs) {
  const CString text = CString::FromUtf8("a\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xc3\xa9");
  const std::u16string units = u"a\U0001F600\U0010FFFF\u00e9";
  EXPECT_EQ(units, text.ToUtf16());
  EXPECT_EQ(text, CString::FromUtf16(units));
  // One unit each for 'a' and U+00E9 and a pair for each of the two others makes 6 in UTF-16;
  // elsewhere there are 4 units for 4 characters.
  EXPECT_EQ(kUtf16 ? 6 : 4, CString::FromUtf16(units).GetLength());
  EXPECT_TRUE(CString::FromUtf16(u"").IsEmpty());
  EXPECT_EQ(u"", CString().ToUtf16());
}

TEST(StringUtf16, ACutNeverLeavesHalfAPair) {
  const CString text = CString::FromUtf16(u"ab\U0001F600c");
  const struct {
    std::size_t maxUnits;
    const char16_t* expected;
  } cases[] = {{0, u""}, {1, u"a"}, {2, u"ab"}, {3, u"ab"}, {4, u"ab\U0001F600"}, {5, u"ab\U0001F600c"}, {99, u"ab\U0001F600c"}};
  for (const auto& c : cases) {
    // The limit is a maximum, not a promise: with 3 units the third would be the high half of the
    // pair, so only "ab" comes back, while 4 takes the pair whole.
    EXPECT_EQ(c.expected, text.ToUtf16(c.maxUnits)) << c.maxUnits;
  }
  // A lone high surrogate before the cut goes too: what follows it is not known to the reader.
  const CString lone = CString::FromUtf16(std::u16string{u'A', char16_t(0xD83D), u'B'});
  EXPECT_EQ(u"A", lone.ToUtf16(2));
}

// Lone surrogates pass both ways as they are; a value above U+10FFFF, which only a wider wchar_t
// holds, becomes U+FFFD.
TEST(StringUtf16, LoneSurrogatesStayAndValuesAboveTheLastPlaneAreReplaced) {
  const std::u16string lone = {char16_t(0xDE00), u'A', char16_t(0xD83D)};
  const CString text = CString::FromUtf16(lone);
  EXPECT_EQ(3, text.GetLength());
  EXPECT_EQ(lone, text.ToUtf16());
  // This cut ends on 'A', so nothing more is dropped, and the lone low surrogate before it stays.
  EXPECT_EQ(lone.substr(0, 2), text.ToUtf16(2));
  if (!kUtf16) {
    const std::wstring wide = {static_cast<wchar_t>(0x110000), L'x'};
    EXPECT_EQ(u"\uFFFDx", CString(wide).ToUtf16());
  }
}

TEST(String, HashAndMapKeys) {
  std::map<CString, int> m;
  m[L"one"] = 1;
  // A separately built key with equal text must find the entry made above, so the count goes from
  // 1 to 2 instead of a second entry appearing.
  m[CString(L"one")] += 1;
  EXPECT_EQ(2, m[L"one"]);
  // Equal strings must have equal hashes, or unordered containers would miss keys they hold.
  EXPECT_EQ(std::hash<CString>()(CString(L"x")), std::hash<CString>()(CString(L"x")));
}

}  // namespace
