// XML documents over MSXML 3.0, below the Platform layer: which files load, what the copied tree
// looks like, and what a load must never read. The fixtures of Tests/Platform/xml are copied into
// the folder "xml" beside this program; other files are written at run time.
//
// A test that cannot hold under Wine skips there, naming the way Wine's MSXML differs.

#include "MsxmlDocument.h"

#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace Platform::Detail;

namespace {

// Wine's ntdll exports this function and Windows' own does not. The answer cannot change while the
// process runs, so it is looked up once.
bool RunsUnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

const char kWineNoValidation[] = "Wine's MSXML 3.0 does not validate against a document type";
const char kWineNoDefaults[] = "Wine's MSXML 3.0 does not apply a document type's attribute defaults";
const char kWineParseErrors[] = "Wine's MSXML 3.0 reports placeholder parse errors (reason \"error\", line 0)";
const char kWineNoEntityText[] = "Wine's MSXML 3.0 gives entity references in element content no children";
const char kWineNoDefaultNamespace[] =
    "Wine's MSXML 3.0 cannot hand out a default namespace declaration (xmlns=\"...\") as an attribute";

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. The
// do-while makes it a single statement, so it can follow an if without braces.
#define SKIP_UNDER_WINE(reason)   \
  do {                            \
    if (RunsUnderWine())          \
      GTEST_SKIP() << (reason);   \
  } while (0)

fs::path ExecutableFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path();
}

// An empty name gives the fixture folder itself, which RelativePathFollowsCurrentDirectory uses.
fs::path Fixture(const char* name) { return ExecutableFolder() / "xml" / name; }

std::string Narrow(const std::wstring& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty())
    return std::string();
  // The first call only measures and the second fills the string. With the length passed in, no
  // terminating null is counted: a single u-umlaut gives 2 bytes.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length, nullptr, nullptr);
  return result;
}

// The inverse of Narrow, with the same two calls and the same treatment of empty text.
std::wstring Wide(const std::string& text) {
  if (text.empty())
    return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length);
  return result;
}

// The assertion leaves only this function: after a failed write the test is marked as failed, but
// the caller goes on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  // Binary mode writes line feeds unchanged, so a file has exactly the size of bytes; the tests at
  // the size limit depend on that.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path.string();
}

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    static std::atomic<int> counter{0};
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, base);
    // The process id keeps programs that run side by side apart, and the counter keeps the folders
    // of one program apart.
    m_path = fs::path(base) / ("msxmltest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    fs::create_directories(m_path);
  }
  ~TempFolder() {
    // The overload with an error code does not throw for a file that cannot be removed, as a
    // destructor must not.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }

private:
  fs::path m_path;
};

// A loopback TCP port that records whether anybody connected to it.
class Listener {
public:
  // On any failure the port stays 0, which the user of this class has to check: Contacted then
  // reports false whatever happens.
  Listener() {
    WSADATA data;
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    // The port in address stays 0, so bind picks a free one and getsockname below reads back which
    // it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Makes accept return at once when nobody has connected, instead of waiting.
    u_long nonBlocking = 1;
    if (m_socket == INVALID_SOCKET || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_socket, 16) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~Listener() {
    // The socket has to be closed before WSACleanup ends the use of the socket library.
    if (m_socket != INVALID_SOCKET)
      closesocket(m_socket);
    if (m_started)
      WSACleanup();
  }
  int Port() const { return m_port; }
  // A connection completes on loopback before connect returns, so a load that tried has left one.
  bool Contacted() const {
    // Each call takes one waiting connection off the queue, so a second call asks about a further
    // connection.
    const SOCKET client = accept(m_socket, nullptr, nullptr);
    if (client == INVALID_SOCKET)
      return false;
    closesocket(client);
    return true;
  }

private:
  bool m_started = false;
  SOCKET m_socket = INVALID_SOCKET;
  int m_port = 0;
};

// Names and values of every node from the document element on, in document order, with the
// attributes that the fixtures use.
std::string TreeText(const MsxmlTree* tree) {
  static const wchar_t* const attributes[] = {L"id", L"name", L"active", L"goes"};
  std::string text;
  // A failed load has no tree; the empty text lets callers pass its result on unchecked.
  if (!tree)
    return text;
  // Indices still to visit, with the next one at the back. An explicit stack keeps the call depth
  // constant however deep the document is.
  std::vector<std::size_t> pending{tree->documentElement};
  while (!pending.empty()) {
    const std::size_t index = pending.back();
    pending.pop_back();
    const MsxmlNode& node = tree->nodes[index];
    // An element has an empty value, so r with the text x gives the lines "r=" and "#text=x".
    text += Narrow(node.name) + "=" + Narrow(node.value) + "\n";
    if (node.kind == kMsxmlElement) {
      // Attributes appear in the order of this list, not of the document, so the expected texts do
      // not depend on how they were written.
      for (const wchar_t* name : attributes) {
        const std::size_t attribute = tree->Attribute(index, name);
        if (attribute != kMsxmlNoNode)
          text += " @" + Narrow(name) + "=" + Narrow(tree->nodes[attribute].value) + "\n";
      }
    }
    // The sibling is pushed before the child, so the child comes off first. For r holding a and b,
    // with c inside a, the order is r, a, c, b.
    if (node.next != kMsxmlNoNode)
      pending.push_back(node.next);
    if (node.firstChild != kMsxmlNoNode)
      pending.push_back(node.firstChild);
  }
  return text;
}

// Siblings are chained by index through next, and kMsxmlNoNode ends the chain; a node without
// children gives an empty list.
std::vector<std::size_t> Children(const MsxmlTree& tree, std::size_t node) {
  std::vector<std::size_t> children;
  for (std::size_t child = tree.nodes[node].firstChild; child != kMsxmlNoNode; child = tree.nodes[child].next)
    children.push_back(child);
  return children;
}

// The marker keeps a missing attribute apart from one that is present with an empty value.
std::string Attribute(const MsxmlTree& tree, std::size_t element, const char* name) {
  const std::size_t attribute = tree.Attribute(element, Wide(name));
  return attribute != kMsxmlNoNode ? Narrow(tree.nodes[attribute].value) : std::string("<absent>");
}

std::vector<std::string> Ids(const MsxmlTree& tree, const std::vector<std::size_t>& elements) {
  std::vector<std::string> ids;
  for (std::size_t element : elements)
    ids.push_back(Attribute(tree, element, "id"));
  return ids;
}

// Tests run inside the multithreaded apartment, as the framework does.
class MsxmlTest : public ::testing::Test {
protected:
  // Exactly S_OK is wanted: S_FALSE would mean that the thread was already in this apartment
  // before the test.
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override { CoUninitialize(); }

  // Every load through this helper reports into the same m_error, so check it before the next
  // load.
  std::shared_ptr<const MsxmlTree> Load(const fs::path& path) { return MsxmlLoad(path.wstring(), m_error); }
  std::shared_ptr<const MsxmlTree> LoadOk(const fs::path& path) {
    auto tree = Load(path);
    // Not an ASSERT, since those need a function without a result. The caller has to test the tree
    // again before using it.
    EXPECT_TRUE(tree) << path.string() << ": " << Narrow(m_error.reason);
    return tree;
  }

  MsxmlError m_error;
  // Made anew for each test and removed after it, so files of the same name in different tests do
  // not meet.
  TempFolder m_folder;
};

// ---------------------------------------------------------------------------------------------
// Which documents load.

enum class Expect { Loads, Fails, LoadsOrFails };

// What a case learns only when its test runs. The folder is held by reference, so the TempFolder
// behind it must outlive this object.
struct Environment {
  const fs::path& temp;
  int port;
};

// One row of the table that LoadsOnlyWhatItShould works through.
struct LoadCase {
  const char* name;
  std::function<fs::path(const Environment&)> file;  // writes the document if needed, gives its path
  Expect expect;
  // An empty string is found in any text, so it asks for nothing beyond the outcome itself.
  std::string mustContain;  // in the tree text when the document loads, in the reason when it fails
  std::vector<std::string> mustNotContain;  // never in the tree text
  // Null means that the case runs under Wine too; otherwise it is the reason printed for skipping
  // it.
  const char* wineSkip = nullptr;
};

// A name may contain a folder, as in docs/pe.xml, but that folder must already exist.
fs::path Write(const Environment& env, const char* name, const std::string& content) {
  const fs::path path = env.temp / name;
  WriteBytes(path, content);
  return path;
}

std::string Repeat(const std::string& text, std::size_t count) {
  std::string result;
  result.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    result += text;
  return result;
}

// Each of the nine levels names the one below ten times, so lol9 stands for 10^9 copies of "lol":
// three thousand million characters from a file of about 800 bytes.
std::string BillionLaughs() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i)
    doc += " <!ENTITY lol" + std::to_string(i) + " \"" + Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">\n";
  return doc + "]>\n<lolz>&lol9;</lolz>\n";
}

// One level only, so a limit on nesting would not notice it: 100000 uses of a text of 100000
// characters make 10^10 characters from a file of about 400 KB.
std::string QuadraticBlowup() {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"" + std::string(100000, 'x') + "\">]>\n<r>" +
         Repeat("&a;", 100000) + "</r>\n";
}

// Deep(2) gives <a><a></a></a>.
std::string Deep(int levels) { return Repeat("<a>", levels) + Repeat("</a>", levels); }

// gzip of <plugin id="zipped"/>: well-formed once unpacked.
std::string Gzipped() {
  static const unsigned char bytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xb3, 0x29, 0xc8,
                                        0x29, 0x4d, 0xcf, 0xcc, 0x53, 0xc8, 0x4c, 0xb1, 0x55, 0xaa, 0xca, 0x2c, 0x28,
                                        0x48, 0x4d, 0x51, 0xd2, 0xb7, 0x03, 0x00, 0xcb, 0x04, 0x77, 0x5c, 0x15, 0x00,
                                        0x00, 0x00};
  // The size is passed because the data contains zero bytes, at which a plain C string would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Gives exactly size bytes, filled up with spaces. The size must be at least 29, the length of
// both tags, or the subtraction wraps.
std::string PaddedDocument(std::size_t size) {
  const std::string head = "<plugin id=\"Padded\">", tail = "</plugin>";
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

// Puts a byte order mark in front and splits each unit by hand, so the result does not depend on
// the machine: 0x00FC becomes FC 00, or 00 FC for big-endian.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char16_t unit : text) {
    const char lo = static_cast<char>(unit & 0xff), hi = static_cast<char>(unit >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

// Shared by the cases that place it in a file and by their lists of text that must not turn up in
// a tree.
const std::string kSecret = "PARENT-FOLDER-SECRET";

// A document in temp/docs/ whose entity names systemId; temp/secret.txt holds kSecret.
fs::path ExternalReference(const Environment& env, const char* name, const std::string& systemId) {
  fs::create_directories(env.temp / "docs");
  WriteBytes(env.temp / "secret.txt", kSecret);
  // Valid as long as the entity holds plain text, so reading it would make the load succeed.
  return Write(env, (std::string("docs/") + name).c_str(),
               "<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY e SYSTEM \"" + systemId + "\">]>\n<r>[&e;]</r>\n");
}

std::string SecretUrl(const Environment& env) {
  std::string url = "file:///" + (env.temp / "secret.txt").generic_string();
  return url;
}

// Captures the pointer and not the text, so name must be a string literal or live as long as the
// table.
std::function<fs::path(const Environment&)> FixtureFile(const char* name) {
  return [name](const Environment&) { return Fixture(name); };
}

// The rows hold functions and not files, because the folder and the port exist only once a test
// runs. Each row reads: name, file, outcome, text wanted, texts unwanted and, where needed, the
// reason to skip under Wine.
std::vector<LoadCase> LoadCases() {
  // Part of the refusal's text. Looking for it tells a refusal from a load that failed for some
  // other cause, such as a missing file.
  const std::string notRead = "not read on this platform";
  return {
      {"WellFormed", FixtureFile("wellformed.xml"), Expect::Loads, "libSample.so", {}},
      {"Malformed", FixtureFile("malformed.xml"), Expect::Fails, "", {}},
      {"DuplicateAttribute", FixtureFile("malformed-line6.xml"), Expect::Fails, "", {}},
      {"DtdValidInternalSubset", FixtureFile("dtd-valid.xml"), Expect::Loads, "libValid.so", {}},
      {"DtdInvalidInternalSubset", FixtureFile("dtd-invalid.xml"), Expect::Fails, "", {}, kWineNoValidation},
      {"DefaultAttributeFromDtd", FixtureFile("dtd-valid.xml"), Expect::Loads, "@active=no", {}, kWineNoDefaults},
      {"NoDtdAcceptedUnvalidated",
       [](const Environment& env) { return Write(env, "free.xml", "<any><thing goes=\"here\"/></any>"); },
       Expect::Loads, "@goes=here", {}},
      // MSXML 3.0 cannot confine external files to the document's folder: all are refused.
      {"DtdExternalLocalRefused", FixtureFile("dtd-external-valid.xml"), Expect::Fails, "plugin.dtd", {}},
      {"DtdInvalidExternalLocal", FixtureFile("dtd-external-invalid.xml"), Expect::Fails, "", {}},
      {"DtdMissing", FixtureFile("dtd-missing.xml"), Expect::Fails, "no-such.dtd", {}},
      {"LocalEntityRefused", FixtureFile("entity-local.xml"), Expect::Fails, "entity-local.txt", {"LOCAL-ENTITY-TEXT"}},
      {"ParameterEntityInSameFolderRefused",
       [](const Environment& env) {
         // The declarations are real and complete, so a parser that read them could expand &s; and
         // load the document.
         WriteBytes(env.temp / "local.dtd", "<!ELEMENT r (#PCDATA)><!ENTITY s \"FROM-LOCAL-DTD\">");
         return Write(env, "pe-local.xml", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"local.dtd\"> %p;]>\n<r>&s;</r>\n");
       },
       Expect::Fails, "local.dtd", {"FROM-LOCAL-DTD"}},
      {"EntityInParentFolder",
       [](const Environment& env) { return ExternalReference(env, "parent.xml", "../secret.txt"); }, Expect::Fails,
       notRead, {kSecret}},
      {"EntityByAbsolutePathOutside",
       [](const Environment& env) { return ExternalReference(env, "absolute.xml", (env.temp / "secret.txt").string()); },
       Expect::Fails, notRead, {kSecret}},
      {"EntityAtFileUrl",
       [](const Environment& env) { return ExternalReference(env, "file-url.xml", SecretUrl(env)); }, Expect::Fails,
       notRead, {kSecret}},
      {"PublicEntity",
       [](const Environment& env) {
         // An entity with a public identifier still names a file in its second string, so it needs
         // a case of its own.
         return Write(env, "public.xml",
                      "<!DOCTYPE r [<!ENTITY e PUBLIC \"-//Example//Secret//EN\" \"../secret.txt\">]>\n<r>&e;</r>\n");
       },
       Expect::Fails, notRead, {kSecret}},
      {"ParameterEntityInParentFolder",
       [](const Environment& env) {
         fs::create_directories(env.temp / "docs");
         // Lies one folder above the document, which is written to docs.
         WriteBytes(env.temp / "secret.dtd", "<!ELEMENT r (#PCDATA)><!ENTITY s \"" + kSecret + "\">");
         return Write(env, "docs/pe.xml", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"../secret.dtd\"> %p;]>\n<r>&s;</r>\n");
       },
       Expect::Fails, notRead, {kSecret}},
      // Declarations brought in by an internal parameter entity are checked like direct ones.
      {"ExternalEntityInsideParameterEntity",
       [](const Environment& env) {
         // The declaration of e comes into being only when %p; is expanded.
         return Write(env, "pe-inner.xml",
                      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e SYSTEM 'outside.txt'>\"> %p;]>\n<r>&e;</r>\n");
       },
       Expect::Fails, "outside.txt", {}},
      {"EntityAtNetworkUrl",
       [](const Environment& env) {
         // The address is the test's own Listener, so an attempt to fetch the entity is noticed
         // even though the load fails anyway.
         return Write(env, "net-entity.xml",
                      "<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY e SYSTEM \"http://127.0.0.1:" +
                          std::to_string(env.port) + "/e.txt\">]>\n<r>&e;</r>\n");
       },
       Expect::Fails, notRead, {}},
      {"DtdAtNetworkUrl",
       [](const Environment& env) {
         // Here the document type itself is remote, not an entity declared inside it.
         return Write(env, "net-dtd.xml",
                      "<!DOCTYPE r SYSTEM \"http://127.0.0.1:" + std::to_string(env.port) + "/r.dtd\">\n<r/>\n");
       },
       Expect::Fails, notRead, {}},
      // MSXML 3.0 fetches XDR schemas named by x-schema: namespaces when it resolves externals.
      {"XdrSchemaAtNetworkUrl",
       [](const Environment& env) {
         // Whether this document loads is left open; the case is about the Listener staying
         // without a connection.
         return Write(env, "xdr.xml",
                      "<r xmlns:s=\"x-schema:http://127.0.0.1:" + std::to_string(env.port) + "/s.xml\"><s:q/></r>");
       },
       Expect::LoadsOrFails, "", {}},
      {"BillionLaughs", [](const Environment& env) { return Write(env, "laughs.xml", BillionLaughs()); },
       Expect::Fails, "expand to more than", {}},
      {"QuadraticBlowup", [](const Environment& env) { return Write(env, "quadratic.xml", QuadraticBlowup()); },
       Expect::Fails, "expand to more than", {}},
      {"AttributeDefaultBlowup",
       [](const Environment& env) {
         // The large entity is used once, in an attribute default, but the default applies to 1000
         // elements: 100000 x 1000 gives 10^8 characters, though the content has no entity
         // reference.
         return Write(env, "defaults.xml",
                      "<!DOCTYPE r [<!ENTITY a \"" + std::string(100000, 'x') +
                          "\"><!ATTLIST q v CDATA \"&a;\">]>\n<r>" + Repeat("<q/>", 1000) + "</r>");
       },
       Expect::Fails, "expand to more than", {}},
      {"EntityCycle",
       [](const Environment& env) {
         // Expanding a needs b, which needs a again, so there is no finite result.
         return Write(env, "cycle.xml", "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"y&a;\">]>\n<r>&a;</r>");
       },
       Expect::Fails, "refers to itself", {}},
      {"SmallEntitiesExpand",
       [](const Environment& env) {
         // The counterpart of the refused expansions: b becomes "ab-ab", which joins the brackets
         // around it in one text node.
         return Write(env, "small.xml",
                      "<!DOCTYPE r [<!ENTITY a \"ab\"><!ENTITY b \"&a;-&a;\">]>\n<r>[&b;]</r>");
       },
       Expect::Loads, "r=\n#text=[ab-ab]\n", {}, kWineNoEntityText},
      {"GzipNamedXml", [](const Environment& env) { return Write(env, "zipped.xml", Gzipped()); }, Expect::Fails, "",
       {"zipped"}},
      {"Oversized",
       [](const Environment& env) {
         // One byte over the limit; ExactlyMaxSize below is the same document at the limit, so the
         // two pin the boundary from both sides.
         return Write(env, "big.xml", PaddedDocument(static_cast<std::size_t>(kMsxmlMaxFileSize) + 1));
       },
       Expect::Fails, "larger than", {}},
      {"ExactlyMaxSize",
       [](const Environment& env) {
         return Write(env, "max.xml", PaddedDocument(static_cast<std::size_t>(kMsxmlMaxFileSize)));
       },
       Expect::Loads, "@id=Padded", {}},
      {"EmptyFile", [](const Environment& env) { return Write(env, "empty.xml", ""); }, Expect::Fails, "empty", {}},
      {"BinaryGarbage",
       [](const Environment& env) {
         std::string garbage;
         // A fixed formula gives the same bytes in every run, beginning with 13 and 252. As 7919
         // is odd, each byte value occurs, 16 times in all.
         for (int i = 0; i < 4096; ++i)
           garbage += static_cast<char>((i * 7919 + 13) % 256);
         return Write(env, "garbage.xml", garbage);
       },
       Expect::Fails, "", {}},
      {"DeeplyNested", [](const Environment& env) { return Write(env, "deep.xml", Deep(100000)); }, Expect::Fails, "",
       {}},
      {"NestedWithinDepthLimit", [](const Environment& env) { return Write(env, "nested.xml", Deep(200)); },
       Expect::Loads, "a=", {}},
      {"Utf16WithByteOrderMark",
       [](const Environment& env) {
         // The mark and the declared encoding agree here; the tree must give the same UTF-8 text
         // as the other encodings of this word.
         return Write(env, "utf16.xml",
                      Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><plugin id=\"Gr\u00fc\u00dfe\"/>", false));
       },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      {"Utf16BigEndian",
       [](const Environment& env) {
         // Has no XML declaration, so the byte order mark alone tells the encoding.
         return Write(env, "utf16be.xml", Utf16(u"<plugin id=\"Gr\u00fc\u00dfe\"/>", true));
       },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      {"Utf8WithByteOrderMark",
       [](const Environment& env) { return Write(env, "bom.xml", "\xef\xbb\xbf<plugin id=\"Gr\xc3\xbc\xc3\x9f" "e\"/>"); },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      {"Latin1Declared",
       [](const Environment& env) {
         // In this encoding the two special letters are one byte each, and the tree must give them
         // as two bytes each in UTF-8. The literal is split before the e, which would otherwise
         // count as a further digit of the hexadecimal escape.
         return Write(env, "latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plugin id=\"Gr\xfc\xdf" "e\"/>");
       },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      // Its markup could hide from the check of the declarations.
      {"Utf7Declared",
       [](const Environment& env) {
         // The angle brackets are written as UTF-7 escapes, so a search of the raw bytes for
         // markup finds none after the declaration.
         return Write(env, "utf7.xml", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r/+AD4-");
       },
       Expect::Fails, "UTF-7", {}},
      {"MissingFile", [](const Environment& env) { return env.temp / "absent.xml"; }, Expect::Fails, "absent.xml", {}},
      {"Folder",
       [](const Environment& env) {
         // The name ends like a document's, so only the kind of the object can give it away.
         fs::create_directory(env.temp / "folder.xml");
         return env.temp / "folder.xml";
       },
       Expect::Fails, "not a regular file", {}},
      {"NulDevice", [](const Environment&) { return fs::path(L"NUL"); }, Expect::Fails, "", {}},
  };
}

// Makes failure messages show the case's name; googletest would otherwise print the object's
// bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

// MsxmlTest is an ordinary fixture, so the parameter is added through the second base.
class MsxmlLoadTest : public MsxmlTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(MsxmlLoadTest, LoadsOnlyWhatItShould) {
  const LoadCase& c = GetParam();
  // Asked first, so that a skipped case opens no port and writes no file.
  if (c.wineSkip)
    SKIP_UNDER_WINE(c.wineSkip);
  Listener listener;
  // With port 0 the check for contact further down would pass without having watched anything.
  ASSERT_NE(0, listener.Port());
  // The listener must exist before the document is written, because its port goes into the
  // document's text.
  const fs::path path = c.file(Environment{m_folder.Path(), listener.Port()});

  const auto tree = Load(path);
  // Empty after a failed load, so the unwanted texts can be found only when a tree came back.
  const std::string text = TreeText(tree.get());
  const std::string reason = Narrow(m_error.reason);

  EXPECT_FALSE(listener.Contacted()) << "the load reached for the network";
  for (const std::string& secret : c.mustNotContain)
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  switch (c.expect) {
    case Expect::Loads:
      ASSERT_TRUE(tree) << reason;
      // A success must leave no reason behind, just as a failure must give one.
      EXPECT_TRUE(m_error.reason.empty());
      // The printed text is cut, because the largest document is as big as the size limit allows.
      EXPECT_NE(std::string::npos, text.find(c.mustContain)) << text.substr(0, 2000);
      break;
    case Expect::Fails:
      EXPECT_FALSE(tree);
      EXPECT_FALSE(reason.empty());
      EXPECT_NE(std::string::npos, reason.find(c.mustContain)) << reason;
      break;
    case Expect::LoadsOrFails:
      // Exactly one of the two must hold: a tree without a reason, or a reason without a tree.
      EXPECT_EQ(!tree, !reason.empty()) << reason;
      break;
  }
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Documents, MsxmlLoadTest, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Failure details.

TEST_F(MsxmlTest, ParseErrorNamesReasonAndLine) {
  SKIP_UNDER_WINE(kWineParseErrors);
  ASSERT_FALSE(Load(Fixture("malformed.xml")));
  EXPECT_FALSE(m_error.reason.empty());
  EXPECT_EQ(4, m_error.line);  // </plugin> does not close <dll>
  EXPECT_LT(0, m_error.column);
  EXPECT_NE(std::string::npos, Narrow(m_error.url).find("malformed.xml"));

  // The second load reports into the same m_error, so its line must replace the 4 from before.
  ASSERT_FALSE(Load(Fixture("malformed-line6.xml")));
  EXPECT_EQ(6, m_error.line);
}

TEST_F(MsxmlTest, ValidityErrorNamesTheElement) {
  SKIP_UNDER_WINE(kWineNoValidation);
  ASSERT_FALSE(Load(Fixture("dtd-invalid.xml")));
  EXPECT_NE(std::string::npos, Narrow(m_error.reason).find("caption")) << Narrow(m_error.reason);
}

TEST_F(MsxmlTest, RefusalNamesTheFileAndLine) {
  ASSERT_FALSE(Load(Fixture("dtd-external-valid.xml")));
  EXPECT_EQ(2, m_error.line);
  EXPECT_NE(std::string::npos, Narrow(m_error.reason).find("plugin.dtd")) << Narrow(m_error.reason);
  EXPECT_NE(std::string::npos, Narrow(m_error.url).find("dtd-external-valid.xml"));

  ASSERT_FALSE(Load(Fixture("entity-local.xml")));
  EXPECT_EQ(5, m_error.line);
  EXPECT_NE(std::string::npos, Narrow(m_error.reason).find("entity-local.txt")) << Narrow(m_error.reason);
}

TEST_F(MsxmlTest, SuccessfulLoadClearsTheError) {
  ASSERT_FALSE(Load(Fixture("malformed.xml")));
  // Without a filled error to begin with, the empty fields checked below would prove nothing.
  ASSERT_FALSE(m_error.reason.empty());
  ASSERT_TRUE(LoadOk(Fixture("wellformed.xml")));
  EXPECT_TRUE(m_error.reason.empty());
  EXPECT_EQ(0, m_error.line);
  EXPECT_EQ(0, m_error.column);
}

TEST_F(MsxmlTest, OversizedFileIsRefusedBeforeParsing) {
  const fs::path path = m_folder.Path() / "big.xml";
  // The spaces make this document well-formed, so its size is the only ground for a refusal.
  WriteBytes(path, PaddedDocument(static_cast<std::size_t>(kMsxmlMaxFileSize) + 1));
  ASSERT_FALSE(Load(path));
  EXPECT_EQ(0, m_error.line);  // no parser position: the content was never parsed
  EXPECT_NE(std::string::npos, Narrow(m_error.reason).find("larger than")) << Narrow(m_error.reason);
}

// A pipe named like a document is refused without waiting for its server to write.
TEST_F(MsxmlTest, NamedPipeIsRefused) {
  // Pipe names are shared by the whole system; the process id keeps two running copies of this
  // program apart.
  const std::wstring name = L"\\\\.\\pipe\\msxmltest-" + std::to_wstring(GetCurrentProcessId());
  // The server can only write, and this test never does, so a load that tried to read from the
  // pipe would hang.
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
  EXPECT_FALSE(MsxmlLoad(name, m_error));
  EXPECT_FALSE(m_error.reason.empty());
  CloseHandle(pipe);
}

TEST_F(MsxmlTest, RelativePathFollowsCurrentDirectory) {
  wchar_t before[MAX_PATH] = {};
  // The current directory belongs to the whole process, so it is saved here and restored below.
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_TRUE(SetCurrentDirectoryW(Fixture("").wstring().c_str()));
  const auto tree = MsxmlLoad(L"wellformed.xml", m_error);
  MsxmlError failure;
  const bool failed = !MsxmlLoad(L"malformed.xml", failure);
  // Restored before the assertion on the tree, which would otherwise leave the test with the
  // directory still changed.
  SetCurrentDirectoryW(before);
  ASSERT_TRUE(tree) << Narrow(m_error.reason);
  EXPECT_NE(std::string::npos, TreeText(tree.get()).find("libSample.so"));
  EXPECT_TRUE(failed);
  // Only a bare file name was passed in, yet the error gives the full path. make_preferred writes
  // the expected path with backslashes.
  EXPECT_EQ(fs::path(failure.url), Fixture("malformed.xml").make_preferred());
}

// ---------------------------------------------------------------------------------------------
// The tree after loading.

TEST_F(MsxmlTest, WhiteSpaceRules) {
  const auto tree = LoadOk(Fixture("whitespace.xml"));
  ASSERT_TRUE(tree);
  const MsxmlTree& t = *tree;
  const std::vector<std::size_t> kids = Children(t, t.documentElement);
  std::vector<std::string> names;
  for (std::size_t kid : kids)
    names.push_back(Narrow(t.nodes[kid].name));
  // The indentation between the elements is gone.
  ASSERT_EQ((std::vector<std::string>{"a", "b", "c", "f", "g", "i"}), names);

  const std::vector<std::size_t> a = Children(t, kids[0]);
  // Checked with ASSERT, because the lines below index the list.
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ(kMsxmlText, t.nodes[a[0]].kind);
  // Text that has other characters keeps its outer spaces; only pieces made of nothing but white
  // space are dropped.
  EXPECT_EQ("  text with spaces  ", Narrow(t.nodes[a[0]].value));

  // An element with nothing but white space inside ends up without a child.
  EXPECT_EQ(kMsxmlNoNode, t.nodes[kids[1]].firstChild);  // <b> </b>

  // xml:space="preserve" keeps white space, also in descendants, until xml:space="default".
  const std::vector<std::size_t> c = Children(t, kids[2]);
  ASSERT_EQ(4u, c.size());
  EXPECT_EQ(" ", Narrow(t.nodes[c[0]].value));
  EXPECT_EQ("d", Narrow(t.nodes[c[1]].name));
  // kMsxmlNoNode is not an index, so it has to be ruled out before the child is looked up.
  ASSERT_NE(kMsxmlNoNode, t.nodes[c[1]].firstChild);
  EXPECT_EQ("\t", Narrow(t.nodes[t.nodes[c[1]].firstChild].value));
  EXPECT_EQ(" ", Narrow(t.nodes[c[2]].value));
  EXPECT_EQ("e", Narrow(t.nodes[c[3]].name));
  // This element is back under the default rule, so its white space is gone although its parent
  // keeps its own.
  EXPECT_EQ(kMsxmlNoNode, t.nodes[c[3]].firstChild);

  // CDATA stays a CDATA node even when it holds only white space.
  const std::size_t cdata = t.nodes[kids[3]].firstChild;
  ASSERT_NE(kMsxmlNoNode, cdata);
  EXPECT_EQ(kMsxmlCData, t.nodes[cdata].kind);
  EXPECT_EQ("#cdata-section", Narrow(t.nodes[cdata].name));
  EXPECT_EQ("  ", Narrow(t.nodes[cdata].value));

  // Mixed content: text, comment, (white space dropped), element, text with leading spaces.
  const std::vector<std::size_t> g = Children(t, kids[4]);
  ASSERT_EQ(4u, g.size());
  EXPECT_EQ("x", Narrow(t.nodes[g[0]].value));
  EXPECT_EQ(kMsxmlComment, t.nodes[g[1]].kind);
  EXPECT_EQ("#comment", Narrow(t.nodes[g[1]].name));
  EXPECT_EQ("c", Narrow(t.nodes[g[1]].value));
  EXPECT_EQ("h", Narrow(t.nodes[g[2]].name));
  // The dropped white space between the comment and h leaves no empty node, which is why four
  // children are counted above.
  EXPECT_EQ("  y", Narrow(t.nodes[g[3]].value));

  // Character references expand into one text node.
  const std::vector<std::size_t> i = Children(t, kids[5]);
  ASSERT_EQ(1u, i.size());
  EXPECT_EQ("one&two < three", Narrow(t.nodes[i[0]].value));
}

TEST_F(MsxmlTest, NavigationNamesAndTypes) {
  const auto tree = LoadOk(Fixture("navigation.xml"));
  ASSERT_TRUE(tree);
  const MsxmlTree& t = *tree;
  const std::size_t root = t.documentElement;
  EXPECT_EQ("p:plugins", Narrow(t.nodes[root].name));
  EXPECT_EQ(kMsxmlElement, t.nodes[root].kind);
  EXPECT_TRUE(t.nodes[root].value.empty());
  EXPECT_EQ(kMsxmlNoNode, t.nodes[root].next);

  // The document node holds the comment before the element, but not the XML declaration.
  const std::vector<std::size_t> top = Children(t, 0);
  // Index 0 is the document node itself, and the document element is its last child.
  ASSERT_EQ(2u, top.size());
  EXPECT_EQ(kMsxmlComment, t.nodes[top[0]].kind);
  EXPECT_EQ(root, top[1]);

  const std::vector<std::size_t> kids = Children(t, root);
  // Pairs of kind and name let one comparison check order, number, kinds and the case of the names
  // together.
  std::vector<std::pair<int, std::string>> seen;
  for (std::size_t kid : kids)
    seen.emplace_back(t.nodes[kid].kind, Narrow(t.nodes[kid].name));
  const std::vector<std::pair<int, std::string>> expected = {
      {kMsxmlProcessingInstruction, "target"}, {kMsxmlElement, "plugin"}, {kMsxmlElement, "Plugin"},
      {kMsxmlElement, "plugin"}, {kMsxmlComment, "#comment"}, {kMsxmlElement, "group"}};
  ASSERT_EQ(expected, seen);
  EXPECT_EQ("some data", Narrow(t.nodes[kids[0]].value));
  EXPECT_EQ(" between ", Narrow(t.nodes[kids[4]].value));

  // Attributes: exact, case-sensitive qualified names; absent and present-empty differ.
  const std::size_t a = kids[1];
  EXPECT_EQ("A", Attribute(t, a, "id"));
  EXPECT_EQ("<absent>", Attribute(t, a, "ID"));
  EXPECT_EQ("", Attribute(t, a, "empty"));
  EXPECT_EQ("<absent>", Attribute(t, a, "missing"));
  EXPECT_EQ("global", Attribute(t, a, "p:scope"));
  EXPECT_EQ("<absent>", Attribute(t, a, "scope"));
  // Looked up directly, because the helper gives only the value: an attribute is a node of its own
  // with a text node below it that holds the same value.
  const std::size_t attribute = t.Attribute(a, L"p:scope");
  ASSERT_NE(kMsxmlNoNode, attribute);
  EXPECT_EQ(kMsxmlAttribute, t.nodes[attribute].kind);
  ASSERT_NE(kMsxmlNoNode, t.nodes[attribute].firstChild);
  EXPECT_EQ(kMsxmlText, t.nodes[t.nodes[attribute].firstChild].kind);
  EXPECT_EQ("global", Narrow(t.nodes[t.nodes[attribute].firstChild].value));
  EXPECT_EQ("yes", Attribute(t, root, "forceloading"));
  // A declaration of a namespace prefix is kept as an ordinary attribute under its full name.
  EXPECT_EQ("urn:example:plugins", Attribute(t, root, "xmlns:p"));

  // The first child of an element holding text then a comment is the text alone.
  const std::size_t e = Children(t, kids[5])[0];
  // Here e is the first child of group, the last node under the root.
  EXPECT_EQ("E", Attribute(t, e, "id"));
  ASSERT_NE(kMsxmlNoNode, t.nodes[e].firstChild);
  EXPECT_EQ(kMsxmlText, t.nodes[t.nodes[e].firstChild].kind);
  EXPECT_EQ("text", Narrow(t.nodes[t.nodes[e].firstChild].value));
}

TEST_F(MsxmlTest, DefaultNamespaceDeclarationIsAnAttribute) {
  SKIP_UNDER_WINE(kWineNoDefaultNamespace);
  const fs::path path = m_folder.Path() / "ns.xml";
  WriteBytes(path, "<r xmlns=\"urn:example:default\" id=\"R\"><q/></r>");
  const auto tree = LoadOk(path);
  ASSERT_TRUE(tree);
  // The declaration must be found under its plain name and must not push out the ordinary
  // attribute beside it.
  EXPECT_EQ("urn:example:default", Attribute(*tree, tree->documentElement, "xmlns"));
  EXPECT_EQ("R", Attribute(*tree, tree->documentElement, "id"));
}

TEST_F(MsxmlTest, ElementsByTagNameInDocumentOrder) {
  const auto tree = LoadOk(Fixture("navigation.xml"));
  ASSERT_TRUE(tree);
  const MsxmlTree& t = *tree;
  const std::size_t root = t.documentElement;
  // Case-sensitive ("Plugin" B is not one), every depth, in document order.
  const std::vector<std::size_t> plugins = t.ElementsByTagName(root, L"plugin");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // D counts although it lies inside C, and E although it lies inside group.
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "E"}), Ids(t, plugins));
  EXPECT_EQ((std::vector<std::string>{"B"}), Ids(t, t.ElementsByTagName(root, L"Plugin")));
  EXPECT_TRUE(t.ElementsByTagName(root, L"PLUGIN").empty());

  // The element searched from is not part of its own result.
  ASSERT_EQ(4u, plugins.size());
  // plugins[1] is C, which contains D; D itself, searched next, contains none.
  EXPECT_EQ((std::vector<std::string>{"D"}), Ids(t, t.ElementsByTagName(plugins[1], L"plugin")));
  EXPECT_TRUE(t.ElementsByTagName(plugins[2], L"plugin").empty());
  EXPECT_TRUE(t.ElementsByTagName(root, L"p:plugins").empty());
  // The star matches every element below the root: A, B, C, D, E and group.
  EXPECT_EQ(6u, t.ElementsByTagName(root, L"*").size());
}

// The copy owes nothing to COM: it stays readable after the thread has left its apartment.
TEST_F(MsxmlTest, TreeOutlivesTheApartment) {
  const auto tree = LoadOk(Fixture("navigation.xml"));
  ASSERT_TRUE(tree);
  // Leaves the apartment that SetUp entered, while the tree is still in use.
  CoUninitialize();
  const std::vector<std::size_t> plugins = tree->ElementsByTagName(tree->documentElement, L"plugin");
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "E"}), Ids(*tree, plugins));
  // Entered again so that the CoUninitialize in TearDown has a call to pair with.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

// ---------------------------------------------------------------------------------------------
// Threads and apartments.

TEST(MsxmlApartment, CreationNeedsAnApartmentOfItsOwn) {
  // Run on a new thread, which has entered no apartment yet. An ASSERT in here leaves only the
  // lambda.
  std::thread thread([] {
    MsxmlError error;
    EXPECT_EQ(CO_E_NOTINITIALIZED, MsxmlCheckParser());
    EXPECT_FALSE(MsxmlLoad(Fixture("wellformed.xml").wstring(), error));
    EXPECT_NE(std::string::npos, Narrow(error.reason).find("apartment")) << Narrow(error.reason);

    // A single-threaded apartment serves as well: what counts is that the thread has entered one.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    EXPECT_EQ(S_OK, MsxmlCheckParser());
    EXPECT_TRUE(MsxmlLoad(Fixture("wellformed.xml").wstring(), error)) << Narrow(error.reason);
    CoUninitialize();

    // Asked again after leaving, so that an answer remembered from the success above would be
    // noticed.
    EXPECT_EQ(CO_E_NOTINITIALIZED, MsxmlCheckParser());
  });
  thread.join();
}

// Once some thread has entered the multithreaded apartment, COM lets every other thread create
// objects in it; such a thread has still entered no apartment itself.
TEST(MsxmlApartment, ImplicitMultithreadedApartmentDoesNotCount) {
  // Keeps the multithreaded apartment alive in this process while the other thread asks.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // Starts with the value that would be wrong, so a thread that stored nothing fails the test as
  // well.
  long outside = S_OK;
  std::thread([&] { outside = MsxmlCheckParser(); }).join();
  EXPECT_EQ(S_OK, MsxmlCheckParser());
  CoUninitialize();
  EXPECT_EQ(CO_E_NOTINITIALIZED, outside);
}

// Errors are collected per load: loads on other threads at the same time leave them as a lone
// load gives them.
TEST(MsxmlThreads, ConcurrentLoadsKeepTheirOwnErrors) {
  constexpr int kRounds = 100;
  const char* const files[] = {"malformed.xml", "malformed-line6.xml", "dtd-external-valid.xml", "navigation.xml"};
  constexpr int kThreads = sizeof files / sizeof files[0];
  // Everything a caller can see of one load, so that two loads can be compared in full.
  struct Outcome {
    bool loaded;
    MsxmlError error;
    std::string text;
  };
  // Keeps no state between calls and has its own error object in each, so several threads can call
  // it together.
  auto loadOnce = [](const char* file) {
    Outcome outcome{false, MsxmlError(), std::string()};
    const auto tree = MsxmlLoad(Fixture(file).wstring(), outcome.error);
    outcome.loaded = tree != nullptr;
    outcome.text = TreeText(tree.get());
    return outcome;
  };
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  // The results of loads made one at a time, which the threads only read later.
  std::vector<Outcome> expected;
  for (const char* file : files)
    expected.push_back(loadOnce(file));
  CoUninitialize();
  // Makes sure that the files cover both outcomes: the first fails and the last loads.
  ASSERT_FALSE(expected[0].loaded);
  ASSERT_TRUE(expected[3].loaded) << Narrow(expected[3].error.reason);

  std::atomic<int> ready{0};
  // One list for each thread, all made beforehand, so thread i writes to problems[i] without a
  // lock.
  std::vector<std::vector<std::string>> problems(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is copied because the loop changes it; the rest is taken by reference and outlives the
    // threads, which are joined below.
    threads.emplace_back([&, i] {
      if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        problems[i].push_back("no apartment");
        return;
      }
      ++ready;
      // Holds the thread until the others have entered their apartments too, so that the loads
      // overlap from the first round.
      while (ready.load() < kThreads) {
      }
      for (int round = 0; round < kRounds; ++round) {
        const Outcome got = loadOnce(files[i]);
        const Outcome& want = expected[i];
        // Any difference from the lone load counts, including an error that belongs to another
        // thread's file.
        if (got.loaded != want.loaded || got.error.reason != want.error.reason || got.error.line != want.error.line ||
            got.error.column != want.error.column || got.error.url != want.error.url || got.text != want.text)
          problems[i].push_back(std::string(files[i]) + " round " + std::to_string(round) + ": line " +
                                std::to_string(got.error.line) + " " + Narrow(got.error.reason));
      }
      CoUninitialize();
    });
  }
  // Joined before problems is read, so no thread is still writing to it.
  for (std::thread& thread : threads)
    thread.join();
  for (int i = 0; i < kThreads; ++i)
    EXPECT_TRUE(problems[i].empty()) << problems[i].front();
}

}  // namespace
