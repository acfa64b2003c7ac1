// The framework's XML reader: search scopes, comparison rules, text rules and failure paths,
// over small documents written to a temporary folder.

#include "ErrorLibrary.h"
#include "ErrorTexts.h"
#include "PluginManager.h"
#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"
#include "XMLReader.h"

#include "Platform/Com.h"
#include "Platform/Files.h"
#include "Platform/Module.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The quotes keep an empty text visible as "" and apart from an empty list, which renders as [].
std::string Render(const CString& text) { return '"' + text.ToUtf8() + '"'; }

// An item adds at least its two quotes, so a size above 1 means that something already follows the
// bracket. A first item that is empty therefore still gets its comma: the texts a, empty and b
// give ["a","","b"].
std::string Render(const std::list<CString>& list) {
  std::string out = "[";
  for (const CString& item : list)
    out += (out.size() > 1 ? "," : "") + Render(item);
  return out + "]";
}

// Placed in msLastError before an operation. If it is still there afterwards, the operation wrote
// no error text, which a comparison with an empty string could not show as clearly.
const CString kSentinel = L"sentinel";

// A temporary folder, the English texts and a thread inside the multithreaded apartment.
class XmlReaderTest : public ::testing::Test {
protected:
  // GoogleTest runs this once for each suite built on this fixture, before the suite's first test.
  // The satellite has to be in place before an expected text is loaded, because the tests compare
  // against texts and not numbers.
  static void SetUpTestSuite() {
    ASSERT_NE(PluginManager::Instance(), nullptr);
    PluginManager::mhSatResHandle = LoadLibraryW(CString::FromUtf8(PLUGIN_SATELLITE_ENU));
    ASSERT_NE(PluginManager::mhSatResHandle, nullptr);
  }

  void SetUp() override {
    // A thread that is already initialised in this mode also reports success, and each success
    // needs its own CoUninitialize. TearDown supplies the one for this call.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    PluginManager::msLastError = kSentinel;
  }

  // Readers are locals of the test bodies, so they are gone before the apartment is left here. A
  // test that leaves the apartment itself has to enter it again before it ends, or this call has
  // no partner.
  void TearDown() override {
    CoUninitialize();
  }

  // Returns the full path, so that a call can stand directly inside Open. The content goes through
  // std::string and may hold zero bytes, which the binary and UTF-16 inputs need.
  CString Write(const std::string& name, const std::string& content) {
    const std::string path = mFolder + "/" + name;
    TestSupport::WriteFileText(path, content);
    return CString::FromUtf8(path);
  }

  static CString LastError() { return PluginManager::msLastError; }
  static CString Text108() { return LoadErrorText(TEXT_XMLUNREADABLE); }

  // The order of these two members matters: mFolder is initialised from mTemp, and members are
  // initialised in the order of declaration. GoogleTest builds a new fixture object for each test,
  // so files of one test are not written into the folder object of another.
  const TestSupport::TempFolder mTemp{"xmlreader"};
  const std::string mFolder = mTemp.String();
};

// One row of the read table. The function renders its own result, so reads that return a text and
// reads that return a list fit the same type, and expected is written in the form that Render
// produces.
struct ReadCase {
  const char* name;
  const char* xml;
  std::function<std::string(XMLReader&)> read;
  const char* expected;
};

// GoogleTest prints a parameter with this operator when it lists or reports a test. The name is
// enough to find the row.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

using Reader = XMLReader&;

// ChildTextsOnlyLeadingText packs several rules into one document. The empty element gives
// nothing; A is skipped because a comment comes before it; B counts, but C after the comment does
// not; D is skipped because an element comes before it; E counts because CDATA is taken as text; F
// is found although it lies one level deeper. The result is B, E, F.
const ReadCase kReadCases[] = {
    // Element look-up: the document element or its direct children, names ignoring case.
    {"RootNameIgnoresCase", R"(<Plugin id="x"><plugin id="child"/></Plugin>)",
     [](Reader r) { return Render(r.GetPluginID()); }, R"("x")"},
    {"RootWithoutAttributeDoesNotLookAtChildren", R"(<plugin><plugin id="child"/></plugin>)",
     [](Reader r) { return Render(r.GetPluginID()); }, R"("")"},
    {"FirstDirectChildWins", R"(<plugins><group><folder path="deep"/></group><folder path="one"/><folder path="two"/></plugins>)",
     [](Reader r) { return Render(r.GetPluginFolder()); }, R"("one")"},
    {"DeeperElementNeverFound", R"(<plugins><group><folder path="deep"/></group></plugins>)",
     [](Reader r) { return Render(r.GetPluginFolder()); }, R"("")"},
    {"FirstMatchingChildWithoutAttributeEndsTheWalk", R"(<plugins><Folder/><folder path="two"/></plugins>)",
     [](Reader r) { return Render(r.GetPluginFolder()); }, R"("")"},
    {"ChildNameIgnoresCaseAndSkipsOtherNodes",
     R"(<plugins><!-- c --><?pi data?>text<FOLDER path="p"/></plugins>)",
     [](Reader r) { return Render(r.GetPluginFolder()); }, R"("p")"},
    {"AttributeNameIsExact", R"(<plugin ID="x"/>)", [](Reader r) { return Render(r.GetPluginID()); }, R"("")"},
    {"AttributeValueUnchanged", R"(<plugin id=" a&amp;b "/>)", [](Reader r) { return Render(r.GetPluginID()); },
     R"(" a&b ")"},
    // Tag search: every descendant with the exact tag, the element searched from excluded.
    {"TagSearchIsCaseSensitive", R"(<plugins><Plugin id="upper"/><plugin id="lower"/></plugins>)",
     [](Reader r) { return Render(r.GetAttributeList(L"plugin", L"id")); }, R"(["lower"])"},
    {"TagSearchExcludesTheDocumentElement", R"(<plugin id="root"><x><plugin id="deep"/></x></plugin>)",
     [](Reader r) { return Render(r.GetAttributeList(L"plugin", L"id")); }, R"(["deep"])"},
    {"ListKeepsEmptyValuesAndSkipsMissingOnes", R"(<p><dll name="a"/><dll name=""/><dll/><x><dll name="b"/></x></p>)",
     [](Reader r) { return Render(r.GetDLLNameList()); }, R"(["a","","b"])"},
    {"ListKeepsRepeats", R"(<p><dll name="a"/><dll name="a"/></p>)", [](Reader r) { return Render(r.GetDLLNameList()); },
     R"(["a","a"])"},
    // Keyed attribute: exact key, the last match that has the attribute decides.
    {"KeyedLastMatchWithAttributeDecides", R"(<c><plugin id="P1" canreboot="yes"/><plugin id="P1"/></c>)",
     [](Reader r) { return Render(r.GetKeyedAttribute(L"plugin", L"id", L"P1", L"canreboot")); }, R"("yes")"},
    {"KeyedLaterValueReplaces", R"(<c><plugin id="P1" canreboot="yes"/><plugin id="P1" canreboot="no"/></c>)",
     [](Reader r) { return Render(r.GetKeyedAttribute(L"plugin", L"id", L"P1", L"canreboot")); }, R"("no")"},
    {"KeyedKeyIsCaseSensitive", R"(<c><plugin id="ABC" active="yes"/></c>)",
     [](Reader r) { return Render(r.GetKeyedAttribute(L"plugin", L"id", L"abc", L"active")); }, R"("")"},
    {"KeyedSkipsElementsWithoutKey", R"(<c><plugin active="no"/><plugin id="" active="empty"/><plugin id="q" active="q"/></c>)",
     [](Reader r) { return Render(r.GetKeyedAttribute(L"plugin", L"id", L"", L"active")); }, R"("empty")"},
    {"KeyedAtAnyDepth", R"(<c><g><plugin id="P" v="1"/></g><plugin id="P" v="2"/><h><i><plugin id="P" v="3"/></i></h></c>)",
     [](Reader r) { return Render(r.GetKeyedAttribute(L"plugin", L"id", L"P", L"v")); }, R"("3")"},
    {"KeyedByTwoKeysOnOneTag", R"(<c><plugin id="P" name="n1" v="a"/><plugin id="Q" name="n2" v="b"/></c>)",
     [](Reader r) {
       // The three reads share one reader and one tag but change the key attribute from id to name
       // and back. An answer remembered by tag alone, without the key attribute, would fail the
       // second or third read.
       return Render(r.GetKeyedAttribute(L"plugin", L"id", L"P", L"v")) +
              Render(r.GetKeyedAttribute(L"plugin", L"name", L"n2", L"v")) +
              Render(r.GetKeyedAttribute(L"plugin", L"id", L"Q", L"v"));
     },
     R"("a""b""b")"},
    // Keyed child texts: key ignoring case, every match, only a leading text.
    {"ChildTextsKeyIgnoresCase", R"(<c><plugin id="ABC"><required>X</required></plugin></c>)",
     [](Reader r) { return Render(r.GetKeyedChildTexts(L"plugin", L"id", L"abc", L"required")); }, R"(["X"])"},
    {"ChildTextsOnlyLeadingText",
     R"(<c><plugin id="P"><required/><required><!-- c -->A</required><required>B<!-- c -->C</required>)"
     R"(<required><x/>D</required><required><![CDATA[E]]></required><g><required>F</required></g></plugin></c>)",
     [](Reader r) { return Render(r.GetKeyedChildTexts(L"plugin", L"id", L"P", L"required")); }, R"(["B","E","F"])"},
    {"ChildTextsFromEveryMatchInOrder",
     R"(<c><plugin id="P"><required>1</required></plugin><plugin id="Q"><required>no</required></plugin>)"
     R"(<plugin id="p"><required>2</required><recommended>r</recommended></plugin></c>)",
     [](Reader r) { return Render(r.GetKeyedChildTexts(L"plugin", L"id", L"P", L"required")); }, R"(["1","2"])"},
    {"ChildTextsTagIsExact", R"(<c><plugin id="P"><Required>1</Required></plugin></c>)",
     [](Reader r) { return Render(r.GetKeyedChildTexts(L"plugin", L"id", L"P", L"required")); }, R"([])"},
    {"ChildTextsKeepWhiteSpaceInsideText", R"(<c><plugin id="P"><required> P2 </required></plugin></c>)",
     [](Reader r) { return Render(r.GetKeyedChildTexts(L"plugin", L"id", L"P", L"required")); }, R"([" P2 "])"},
};

// WithParamInterface is added beside the fixture because XmlReaderTest already derives from
// ::testing::Test. The set-up and tear-down of the apartment and the sentinel are inherited.
class XmlReaderReads : public XmlReaderTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(XmlReaderReads, AnswersAndLeavesTheLastErrorAlone) {
  XMLReader reader;
  // The streamed text appears only on failure and shows what Open left as the last error.
  ASSERT_EQ(reader.Open(Write("doc.xml", GetParam().xml)), ErrorLibrary::SUCCESSFUL) << LastError().ToUtf8();
  EXPECT_EQ(GetParam().read(reader), GetParam().expected);
  // A second read of the same document gives the same answer.
  EXPECT_EQ(GetParam().read(reader), GetParam().expected);
  // Covers the successful Open and both reads. Several rows find nothing, so this also fixes that
  // a missing element or attribute is an ordinary empty answer and not an error.
  EXPECT_EQ(LastError(), kSentinel);
}

// The row's name becomes part of the test's name in place of an index. Names must be unique within
// the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, XmlReaderReads, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every reading operation at once, for the failure paths.
std::string ReadAll(XMLReader& reader) {
  // Joins two text reads and two list reads into one string, so a single comparison covers the
  // four results. A new read added here changes the expected value in kNothing too.
  return Render(reader.GetElementAttribute(L"plugin", L"id")) +
         Render(reader.GetKeyedAttribute(L"plugin", L"id", L"P", L"a")) +
         Render(reader.GetAttributeList(L"plugin", L"id")) +
         Render(reader.GetKeyedChildTexts(L"plugin", L"id", L"P", L"required"));
}

// The raw string holds two empty texts, "" and "", followed by two empty lists, [] and [], in the
// order in which ReadAll joins them.
const std::string kNothing = R"(""""[][])";

// The content comes from a function, so a large document is built only when its test runs and not
// while the program's static data is initialised.
struct BadInput {
  const char* name;
  std::function<std::string(const std::string& folder)> content;
  // Refused only by a parser that validates against the document's type.
  bool needsValidation = false;
};

std::ostream& operator<<(std::ostream& out, const BadInput& c) { return out << c.name; }

const BadInput kBadInputs[] = {
    {"Empty", [](const std::string&) { return std::string(); }},
    {"Binary", [](const std::string&) { static const char bytes[] = "\x7f" "ELF\x02\x01\x01\0\0\xff\xfe<plugin";
       // The length is passed explicitly because the data holds zero bytes, at which a plain
       // conversion from a C string would stop. The subtraction leaves out only the literal's own
       // terminator. The literal is split after \x7f since the E that follows would otherwise be
       // read as a further hex digit.
       return std::string(bytes, sizeof bytes - 1); }},
    {"NotWellFormed", [](const std::string&) { return std::string(R"(<plugin id="P"><dll name="a"></plugin>)"); }},
    {"NetworkEntity",
     [](const std::string&) {
       // The document is well formed by itself; only its external document type lies elsewhere.
       // The host belongs to a range reserved for documentation, so no real server is expected to
       // answer.
       return std::string(
           "<?xml version=\"1.0\"?>\n<!DOCTYPE plugin SYSTEM \"http://192.0.2.1/plugin.dtd\">\n<plugin id=\"P\"/>");
     }},
    {"Huge", [](const std::string&) { return "<plugin id=\"P\"><!--" + std::string(17 * 1024 * 1024, 'x') + "--></plugin>"; }},
    // Refused before parsing, the same on every system.
    {"Utf7",
     [](const std::string&) {
       // After the declaration there is no plain angle bracket, so the element exists only for a
       // parser that follows the declared encoding.
       return std::string("<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-plugin id+AD0AIg-P+ACI-/+AD4-");
     }},
    {"ByteOrderMarkAgainstTheDeclaration",
     [](const std::string&) {
       const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plugin id=\"P\"/>";
       // These two bytes are the UTF-16 little-endian mark. The loop then writes each ASCII
       // character as its low byte and a zero, so the content really is UTF-16 while its
       // declaration says UTF-8.
       std::string bytes = "\xff\xfe";
       for (char c : text) {
         bytes += c;
         bytes += '\0';
       }
       return bytes;
     }},
    {"InvalidAgainstItsDocumentType",
     [](const std::string&) {
       // Well formed but not valid: the internal document type declares the element as EMPTY and
       // declares no attribute, yet the element carries an id.
       return std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE plugin [<!ELEMENT plugin EMPTY>]>\n<plugin id=\"P\"/>");
     },
     true},
};

class XmlReaderBadInput : public XmlReaderTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(XmlReaderBadInput, OpenFailsWithText108AndReadsGiveNothing) {
  if (GetParam().needsValidation && TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine's MSXML 3.0 does not validate a document against its document type";
  XMLReader reader;
  // The reader is kept after the failure because the reads below must be made on the same object.
  EXPECT_EQ(reader.Open(Write("bad.xml", GetParam().content(mFolder))), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_EQ(LastError(), Text108());
  // Without this, two empty texts would compare equal above and a missing satellite text would go
  // unnoticed.
  EXPECT_FALSE(Text108().IsEmpty());
  // A document that did not load reads as empty without a new text.
  PluginManager::msLastError = kSentinel;
  // A reader whose document failed to load stays silent here, unlike one that has no document
  // object at all: ReaderWithoutDocumentSets108OnEveryRead expects text 108 from each read of such
  // a reader.
  EXPECT_EQ(ReadAll(reader), kNothing);
  EXPECT_EQ(LastError(), kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Files, XmlReaderBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// The loader's limits, each just passed and just kept: a file past one is refused with that
// limit's own text, one at it is read.
struct LimitCase {
  const char* name;
  // Called when the test runs, which keeps the large texts out of static initialisation.
  std::function<std::string()> content;
  // A function and not a finished text, because the table is initialised before SetUpTestSuite has
  // loaded the satellite. The lambdas in the table capture nothing and so convert to this plain
  // pointer.
  CString (*text)();  // null: the file is read
  // Marks a row whose limit belongs to libxml2 itself; the test skips it in a Windows build.
  bool libxml2Only = false;
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) { return out << c.name; }

// Reserving the whole size first avoids repeated reallocation for the large documents. Zero times
// gives an empty text; times must not be negative, since the conversion to an unsigned size would
// ask for an enormous buffer.
std::string Repeat(const std::string& part, long long times) {
  std::string text;
  text.reserve(part.size() * static_cast<std::size_t>(times));
  for (long long i = 0; i < times; ++i)
    text += part;
  return text;
}

// An element with count attributes a0="" a1="" ...
std::string WithAttributes(long long count) {
  // The running number keeps the names distinct. Repeating a name on one element would make the
  // document malformed, and it would be refused for that and not for the number of attributes.
  std::string tag = "<plugin";
  for (long long i = 0; i < count; ++i)
    tag += " a" + std::to_string(i) + "=\"\"";
  return tag + "/>";
}

// count elements: the document element and count - 1 empty children, each of whose attribute
// holds valueBytes bytes.
std::string WithElements(long long count, std::size_t valueBytes = 0) {
  // The document element counts as one, so count must be at least 1. WithElements(2049, 121) has
  // 2048 children of 128 attribute bytes, 262144 in all, which is exactly 256 KiB; the 6 bytes of
  // id="P" on the document element take it past the limit. The row at the limit therefore builds
  // its own document element without an attribute.
  return "<plugin id=\"P\">" + Repeat("<dll name=\"" + std::string(valueBytes, 'v') + "\"/>", count - 1) + "</plugin>";
}

// Entities that expand a small document ten-thousand-fold.
std::string Amplified() {
  // e0 holds 10 characters and each of the four levels repeats the one below ten times, so e4
  // expands to 100000 characters. That is far below the 16 MiB limit on entity text, but the
  // document itself is only a few hundred bytes long, so the ratio is what gets it refused.
  std::string xml = "<!DOCTYPE plugin [<!ELEMENT plugin (#PCDATA)><!ENTITY e0 \"xxxxxxxxxx\">";
  for (int i = 1; i <= 4; ++i)
    xml += "<!ENTITY e" + std::to_string(i) + " \"" + Repeat("&e" + std::to_string(i - 1) + ";", 10) + "\">";
  return xml + "]><plugin>&e4;</plugin>";
}

// Most limits come as a pair, such as 257 attributes refused and 256 read, so a limit that moves
// by one in either direction fails a row. The numbers in the expected texts are written out here
// and must change together with the loader's limits.
const LimitCase kLimitCases[] = {
    {"EntityBomb",
     [] {
       // Twelve levels of ten references make &e12; stand for a million million copies of e0. The
       // file is small, but no loader could expand it first and measure it afterwards, so the
       // refusal has to come before the full expansion.
       std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plugin [\n<!ENTITY e0 \"lollollollollollollollollol\">\n";
       for (int i = 1; i <= 12; ++i) {
         xml += "<!ENTITY e" + std::to_string(i) + " \"";
         for (int j = 0; j < 10; ++j)
           xml += "&e" + std::to_string(i - 1) + ";";
         xml += "\">\n";
       }
       return xml + "<!ELEMENT plugin (#PCDATA)>\n<!ATTLIST plugin id CDATA #IMPLIED>\n]>\n<plugin id=\"P\">&e12;</plugin>";
     },
     [] { return LoadErrorText(TEXT_XMLENTITYTEXT, 16LL * 1024 * 1024); }},
    {"DeeplyNested",
     [] {
       // The tags are balanced, so depth is the only reason to refuse the document. With 100000
       // levels, code that recursed once per level before checking would be likely to run out of
       // stack.
       std::string xml;
       for (int i = 0; i < 100000; ++i)
         xml += "<plugin>";
       for (int i = 0; i < 100000; ++i)
         xml += "</plugin>";
       return xml;
     },
     [] { return LoadErrorText(TEXT_XMLDEPTH, 256LL); }},
    {"NestedAtTheLimit", [] { return Repeat("<plugin>", 256) + Repeat("</plugin>", 256); }, nullptr},
    {"TooManyAttributes", [] { return WithAttributes(257); }, [] { return LoadErrorText(TEXT_XMLATTRIBUTES, 256LL); }},
    {"AttributesAtTheLimit", [] { return WithAttributes(256); }, nullptr},
    {"TooManyElements", [] { return WithElements(32769); }, [] { return LoadErrorText(TEXT_XMLELEMENTS, 32768LL); }},
    {"ElementsAtTheLimit", [] { return WithElements(32768); }, nullptr},
    // 2048 attributes of 128 bytes each (name, =, two quotes and 121 bytes of value) are 256 KiB.
    {"TooManyAttributeBytes", [] { return WithElements(2049, 121); },
     [] { return LoadErrorText(TEXT_XMLATTRIBUTETEXT, 256LL * 1024); }},
    {"AttributeBytesAtTheLimit", [] { return "<plugin>" + Repeat("<dll name=\"" + std::string(121, 'v') + "\"/>", 2048) + "</plugin>"; },
     nullptr},
    {"LongElementName", [] { return "<" + std::string(1001, 'p') + "/>"; },
     [] { return LoadErrorText(TEXT_XMLNAMELENGTH, 1000LL); }},
    {"LongAttributeName", [] { return "<plugin " + std::string(1001, 'a') + "=\"\"/>"; },
     [] { return LoadErrorText(TEXT_XMLNAMELENGTH, 1000LL); }},
    {"NamesAtTheLimit", [] { return "<" + std::string(1000, 'p') + " " + std::string(1000, 'a') + "=\"\"/>"; }, nullptr},
    // Within the check's own limit, but more than libxml2 expands for a document this small.
    {"ExpansionTooLargeForItsSize", Amplified, [] { return LoadErrorText(TEXT_XMLAMPLIFICATION); }, true},
};

class XmlReaderLimits : public XmlReaderTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(XmlReaderLimits, RefuseWithTheirOwnTextOrRead) {
#ifdef _WIN32
  // The choice is made when the program is built, unlike the Wine check of the bad inputs, which
  // is made at run time.
  if (GetParam().libxml2Only)
    GTEST_SKIP() << "a limit of libxml2's";
#endif
  XMLReader reader;
  const int opened = reader.Open(Write("limit.xml", GetParam().content()));
  if (GetParam().text == nullptr) {
    // On failure the parser's reason is shown, which tells which limit was hit too early.
    EXPECT_EQ(opened, ErrorLibrary::SUCCESSFUL) << reader.GetParseError().reason.ToUtf8();
    EXPECT_EQ(LastError(), kSentinel);
    // Rows without a text end here; the checks below hold for refused files only.
    return;
  }
  EXPECT_EQ(opened, ErrorLibrary::NOTSUCCESSFUL);
  // Guards the comparison that follows, which two empty texts would also satisfy.
  EXPECT_FALSE(GetParam().text().IsEmpty());
  EXPECT_EQ(LastError(), GetParam().text());
  // The loader's own account names the limit as well, in the parser's place.
  EXPECT_FALSE(reader.GetParseError().reason.IsEmpty());
  // Tells a refusal by a limit from an ordinary parse error, which could leave a reason as well.
  EXPECT_NE(reader.GetParseError().limit, XmlLimit::None);
}

INSTANTIATE_TEST_SUITE_P(Files, XmlReaderLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path longer than the system takes is not tried: text 427 names it and the limit.
TEST_F(XmlReaderTest, PathTooLongForTheSystemFailsWith427) {
  // The limit is asked of the platform and not written as a number, so the same test fits systems
  // with different limits.
  const long long limit = Platform::MaxPathLength(false);
  CString path = CString::FromUtf8(mFolder);
  // Each round adds a separator and a name of 100 letters until the length is above the limit. The
  // single names stay short, so it is the whole path that is too long and not one of its parts.
  // None of these folders is created.
  while (path.GetLength() <= limit)
    path += CString(Platform::kPathSeparator) + CString(std::wstring(100, L'd').c_str());
  path += CString(Platform::kPathSeparator) + L"plugins.xml";
  XMLReader reader;
  EXPECT_EQ(reader.Open(path), ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_EQ(LastError(), LoadErrorText(TEXT_PATHTOOLONG, path, limit));
  PluginManager::msLastError = kSentinel;
  EXPECT_EQ(ReadAll(reader), kNothing);
}

TEST_F(XmlReaderTest, MissingFileAndFolderFailWith108) {
  // The second path exists but is a folder, so the test covers both a file that is absent and one
  // that cannot be read as a file.
  for (const std::string& path : {mFolder + "/absent.xml", mFolder}) {
    XMLReader reader;
    // Set again in each round; otherwise the text left by the first path would satisfy the check
    // for the second.
    PluginManager::msLastError = kSentinel;
    EXPECT_EQ(reader.Open(CString::FromUtf8(path)), ErrorLibrary::NOTSUCCESSFUL) << path;
    EXPECT_EQ(LastError(), Text108()) << path;
  }
}

TEST_F(XmlReaderTest, RelativePathIsTakenFromTheCurrentDirectory) {
  Write("relative.xml", R"(<plugin id="here"/>)");
  char saved[4096];
  // The current directory belongs to the whole process, so it is saved here and restored below for
  // the tests that follow.
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(mFolder.c_str()), 0);
  XMLReader reader;
  // The result is only stored for now. An assertion at this point could leave the test with the
  // process still inside the temporary folder, which Windows would then refuse to delete.
  const int result = reader.Open(L"relative.xml");
  ASSERT_EQ(chdir(saved), 0);
  ASSERT_EQ(result, ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(reader.GetPluginID(), CString(L"here"));
}

TEST_F(XmlReaderTest, ReaderWithoutDocumentSets108OnEveryRead) {
  // Open is never called on this reader, so its reads have no document object to ask.
  XMLReader never;
  EXPECT_EQ(ReadAll(never), kNothing);
  EXPECT_EQ(LastError(), Text108());
  const CString path = Write("ok.xml", R"(<plugin id="P"/>)");

  // Outside any apartment no document object can be made: 107, and every read then sets 108.
  CoUninitialize();
  XMLReader broken;
  // The result and the text are kept and checked only after the apartment has been entered again.
  // A failed assertion before that would end the test early and leave TearDown's CoUninitialize
  // without a partner.
  const int result = broken.Open(path);
  const CString afterOpen = LastError();
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  EXPECT_EQ(result, ErrorLibrary::NOTSUCCESSFUL);
  EXPECT_EQ(afterOpen, LoadErrorText(TEXT_XMLNODOCUMENT));
  EXPECT_FALSE(afterOpen.IsEmpty());
  // The reads run one at a time, each after a fresh sentinel, so that each has to set text 108 by
  // itself. A single call of ReadAll would pass if only one of them did.
  for (const auto& read : std::initializer_list<std::function<std::string()>>{
           [&] { return Render(broken.GetPluginID()); },
           [&] { return Render(broken.GetKeyedAttribute(L"plugin", L"id", L"P", L"a")); },
           [&] { return Render(broken.GetDLLNameList()); },
           [&] { return Render(broken.GetKeyedChildTexts(L"plugin", L"id", L"P", L"required")); }}) {
    PluginManager::msLastError = kSentinel;
    const std::string value = read();
    // Text reads render as "" and list reads as [], and the loop accepts either since it does not
    // know which kind it runs.
    EXPECT_TRUE(value == R"("")" || value == "[]") << value;
    EXPECT_EQ(LastError(), Text108());
  }

  // The same reader opened again, now inside the apartment, reads the document.
  EXPECT_EQ(broken.Open(path), ErrorLibrary::SUCCESSFUL);
  // Shows that the earlier failure does not stick to the reader: once the apartment is back, the
  // same object answers from the document.
  EXPECT_EQ(broken.GetPluginID(), CString(L"P"));
}

TEST_F(XmlReaderTest, OpeningAnotherFileForgetsTheFirst) {
  XMLReader reader;
  ASSERT_EQ(reader.Open(Write("a.xml", R"(<c><plugin id="P" a="1"/></c>)")), ErrorLibrary::SUCCESSFUL);
  // Reading before the second Open matters: anything the reader keeps from this look-up would show
  // up below as a stale 1 in place of 2.
  EXPECT_EQ(reader.GetKeyedAttribute(L"plugin", L"id", L"P", L"a"), CString(L"1"));
  ASSERT_EQ(reader.Open(Write("b.xml", R"(<c><plugin id="P" a="2"/><plugin id="Q"/></c>)")), ErrorLibrary::SUCCESSFUL);
  EXPECT_EQ(reader.GetKeyedAttribute(L"plugin", L"id", L"P", L"a"), CString(L"2"));
  EXPECT_EQ(Render(reader.GetAttributeList(L"plugin", L"id")), R"(["P","Q"])");
  // The file ends inside its first tag, so it cannot be parsed. The reads that follow must give
  // nothing, and not the values of b.xml, which had loaded successfully.
  EXPECT_EQ(reader.Open(Write("c.xml", "<broken")), ErrorLibrary::NOTSUCCESSFUL);
  PluginManager::msLastError = kSentinel;
  EXPECT_EQ(ReadAll(reader), kNothing);
  EXPECT_EQ(LastError(), kSentinel);
}

}  // namespace
