// XML documents over MSXML 3.0, below the Platform layer: what is MSXML's own beyond the promises
// that XmlTest.cpp checks on both systems (the refusal of files beside a document and its reason,
// Windows paths and devices, encodings and entity forms that MSXML handles itself, the copied tree
// outliving COM, the implicit apartment). The fixtures of xml/ are copied into the folder "xml"
// beside this program; other files are written at run time.
//
// A test that cannot hold under Wine skips there, naming the way Wine's MSXML differs.

#include "MsxmlDocument.win32.h"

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
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace Platform::Detail;

namespace {

bool RunsUnderWine() {
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

const char kWineNoValidation[] = "Wine's MSXML 3.0 does not validate against a document type";
const char kWineNoDefaults[] = "Wine's MSXML 3.0 does not apply a document type's attribute defaults";
const char kWineParseErrors[] = "Wine's MSXML 3.0 reports placeholder parse errors (reason \"error\", line 0)";
const char kWineNoEntityText[] = "Wine's MSXML 3.0 gives entity references in element content no children";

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

fs::path Fixture(const char* name) { return ExecutableFolder() / "xml" / name; }

std::string Narrow(const std::wstring& text) {
  if (text.empty())
    return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length, nullptr, nullptr);
  return result;
}

std::wstring Wide(const std::string& text) {
  if (text.empty())
    return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], length);
  return result;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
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
    m_path = fs::path(base) / ("msxmltest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    fs::create_directories(m_path);
  }
  ~TempFolder() {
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
  Listener() {
    WSADATA data;
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (m_socket == INVALID_SOCKET || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_socket, 16) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (m_socket != INVALID_SOCKET)
      closesocket(m_socket);
    if (m_started)
      WSACleanup();
  }
  int Port() const { return m_port; }
  // A connection completes on loopback before connect returns, so a load that tried has left one.
  bool Contacted() const {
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
  if (!tree)
    return text;
  std::vector<std::size_t> pending{tree->documentElement};
  while (!pending.empty()) {
    const std::size_t index = pending.back();
    pending.pop_back();
    const MsxmlNode& node = tree->nodes[index];
    text += Narrow(node.name) + "=" + Narrow(node.value) + "\n";
    if (node.kind == kMsxmlElement) {
      for (const wchar_t* name : attributes) {
        const std::size_t attribute = tree->Attribute(index, name);
        if (attribute != kMsxmlNoNode)
          text += " @" + Narrow(name) + "=" + Narrow(tree->nodes[attribute].value) + "\n";
      }
    }
    if (node.next != kMsxmlNoNode)
      pending.push_back(node.next);
    if (node.firstChild != kMsxmlNoNode)
      pending.push_back(node.firstChild);
  }
  return text;
}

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
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override { CoUninitialize(); }

  std::shared_ptr<const MsxmlTree> Load(const fs::path& path) { return MsxmlLoad(path.wstring(), m_error); }
  std::shared_ptr<const MsxmlTree> LoadOk(const fs::path& path) {
    auto tree = Load(path);
    EXPECT_TRUE(tree) << path.string() << ": " << Narrow(m_error.reason);
    return tree;
  }

  MsxmlError m_error;
  TempFolder m_folder;
};

// ---------------------------------------------------------------------------------------------
// Which documents load.

enum class Expect { Loads, Fails, LoadsOrFails };

struct Environment {
  const fs::path& temp;
  int port;
};

struct LoadCase {
  const char* name;
  std::function<fs::path(const Environment&)> file;  // writes the document if needed, gives its path
  Expect expect;
  std::string mustContain;  // in the tree text when the document loads, in the reason when it fails
  std::vector<std::string> mustNotContain;  // never in the tree text
  const char* wineSkip = nullptr;
};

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

std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char16_t unit : text) {
    const char lo = static_cast<char>(unit & 0xff), hi = static_cast<char>(unit >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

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

std::function<fs::path(const Environment&)> FixtureFile(const char* name) {
  return [name](const Environment&) { return Fixture(name); };
}

std::vector<LoadCase> LoadCases() {
  const std::string notRead = "not read on this platform";
  return {
      {"DtdExternalLocalRefused", FixtureFile("dtd-external-valid.xml"), Expect::Fails, "plugin.dtd", {}},
      {"LocalEntityRefused", FixtureFile("entity-local.xml"), Expect::Fails, "entity-local.txt", {"LOCAL-ENTITY-TEXT"}},
      {"ParameterEntityInSameFolderRefused",
       [](const Environment& env) {
         WriteBytes(env.temp / "local.dtd", "<!ELEMENT r (#PCDATA)><!ENTITY s \"FROM-LOCAL-DTD\">");
         return Write(env, "pe-local.xml", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"local.dtd\"> %p;]>\n<r>&s;</r>\n");
       },
       Expect::Fails, "local.dtd", {"FROM-LOCAL-DTD"}},
      {"EntityAtFileUrl",
       [](const Environment& env) { return ExternalReference(env, "file-url.xml", SecretUrl(env)); }, Expect::Fails,
       notRead, {kSecret}},
      {"PublicEntity",
       [](const Environment& env) {
         return Write(env, "public.xml",
                      "<!DOCTYPE r [<!ENTITY e PUBLIC \"-//Example//Secret//EN\" \"../secret.txt\">]>\n<r>&e;</r>\n");
       },
       Expect::Fails, notRead, {kSecret}},
      {"ExternalEntityInsideParameterEntity",
       [](const Environment& env) {
         return Write(env, "pe-inner.xml",
                      "<!DOCTYPE r [<!ENTITY % p \"<!ENTITY e SYSTEM 'outside.txt'>\"> %p;]>\n<r>&e;</r>\n");
       },
       Expect::Fails, "outside.txt", {}},
      {"XdrSchemaAtNetworkUrl",
       [](const Environment& env) {
         return Write(env, "xdr.xml",
                      "<r xmlns:s=\"x-schema:http://127.0.0.1:" + std::to_string(env.port) + "/s.xml\"><s:q/></r>");
       },
       Expect::LoadsOrFails, "", {}},
      {"AttributeDefaultBlowup",
       [](const Environment& env) {
         return Write(env, "defaults.xml",
                      "<!DOCTYPE r [<!ENTITY a \"" + std::string(100000, 'x') +
                          "\"><!ATTLIST q v CDATA \"&a;\">]>\n<r>" + Repeat("<q/>", 1000) + "</r>");
       },
       Expect::Fails, "expand to more than", {}},
      {"EntityCycle",
       [](const Environment& env) {
         return Write(env, "cycle.xml", "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"y&a;\">]>\n<r>&a;</r>");
       },
       Expect::Fails, "refers to itself", {}},
      {"SmallEntitiesExpand",
       [](const Environment& env) {
         return Write(env, "small.xml",
                      "<!DOCTYPE r [<!ENTITY a \"ab\"><!ENTITY b \"&a;-&a;\">]>\n<r>[&b;]</r>");
       },
       Expect::Loads, "r=\n#text=[ab-ab]\n", {}, kWineNoEntityText},
      {"Utf16BigEndian",
       [](const Environment& env) {
         return Write(env, "utf16be.xml", Utf16(u"<plugin id=\"Gr\u00fc\u00dfe\"/>", true));
       },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      {"Utf8WithByteOrderMark",
       [](const Environment& env) { return Write(env, "bom.xml", "\xef\xbb\xbf<plugin id=\"Gr\xc3\xbc\xc3\x9f" "e\"/>"); },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      {"Latin1Declared",
       [](const Environment& env) {
         return Write(env, "latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plugin id=\"Gr\xfc\xdf" "e\"/>");
       },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      // Its markup could hide from the check of the declarations.
      {"Utf7Declared",
       [](const Environment& env) {
         return Write(env, "utf7.xml", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r/+AD4-");
       },
       Expect::Fails, "UTF-7", {}},
      {"NulDevice", [](const Environment&) { return fs::path(L"NUL"); }, Expect::Fails, "", {}},
  };
}

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class MsxmlLoadTest : public MsxmlTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(MsxmlLoadTest, LoadsOnlyWhatItShould) {
  const LoadCase& c = GetParam();
  if (c.wineSkip)
    SKIP_UNDER_WINE(c.wineSkip);
  Listener listener;
  ASSERT_NE(0, listener.Port());
  const fs::path path = c.file(Environment{m_folder.Path(), listener.Port()});

  const auto tree = Load(path);
  const std::string text = TreeText(tree.get());
  const std::string reason = Narrow(m_error.reason);

  EXPECT_FALSE(listener.Contacted()) << "the load reached for the network";
  for (const std::string& secret : c.mustNotContain)
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  switch (c.expect) {
    case Expect::Loads:
      ASSERT_TRUE(tree) << reason;
      EXPECT_TRUE(m_error.reason.empty());
      EXPECT_NE(std::string::npos, text.find(c.mustContain)) << text.substr(0, 2000);
      break;
    case Expect::Fails:
      EXPECT_FALSE(tree);
      EXPECT_FALSE(reason.empty());
      EXPECT_NE(std::string::npos, reason.find(c.mustContain)) << reason;
      break;
    case Expect::LoadsOrFails:
      EXPECT_EQ(!tree, !reason.empty()) << reason;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, MsxmlLoadTest, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Failure details.

TEST_F(MsxmlTest, RefusalNamesTheFileAndLine) {
  ASSERT_FALSE(Load(Fixture("dtd-external-valid.xml")));
  EXPECT_EQ(2, m_error.line);
  EXPECT_NE(std::string::npos, Narrow(m_error.reason).find("plugin.dtd")) << Narrow(m_error.reason);
  EXPECT_NE(std::string::npos, Narrow(m_error.url).find("dtd-external-valid.xml"));

  ASSERT_FALSE(Load(Fixture("entity-local.xml")));
  EXPECT_EQ(5, m_error.line);
  EXPECT_NE(std::string::npos, Narrow(m_error.reason).find("entity-local.txt")) << Narrow(m_error.reason);
}

// A pipe named like a document is refused without waiting for its server to write.
TEST_F(MsxmlTest, NamedPipeIsRefused) {
  const std::wstring name = L"\\\\.\\pipe\\msxmltest-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
  EXPECT_FALSE(MsxmlLoad(name, m_error));
  EXPECT_FALSE(m_error.reason.empty());
  CloseHandle(pipe);
}

// ---------------------------------------------------------------------------------------------
// The tree after loading.

// Also where the parser cannot hand a declaration out as an item (Wine's, for a default one, and
// for every one of an element that has no other attribute).
TEST_F(MsxmlTest, NamespaceDeclarationsAreAttributes) {
  struct Case {
    const char* xml;
    std::vector<std::pair<const char*, const char*>> attributes;
  };
  const Case cases[] = {
      {"<r xmlns=\"urn:example:default\" id=\"R\"><q/></r>", {{"xmlns", "urn:example:default"}, {"id", "R"}}},
      {"<r xmlns=\"urn:d\"/>", {{"xmlns", "urn:d"}}},
      {"<r xmlns=\"urn:d\" xmlns:a=\"urn:a&amp;b\"\n   xmlns:b='urn:b'/>",
       {{"xmlns", "urn:d"}, {"xmlns:a", "urn:a&b"}, {"xmlns:b", "urn:b"}}},
      {"<p:r xmlns:p=\"urn:p\" xmlns=\"urn:d\" id=\"R\"/>", {{"xmlns:p", "urn:p"}, {"xmlns", "urn:d"}, {"id", "R"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const fs::path path = m_folder.Path() / "ns.xml";
    WriteBytes(path, c.xml);
    const auto tree = LoadOk(path);
    ASSERT_TRUE(tree);
    for (const auto& attribute : c.attributes)
      EXPECT_EQ(attribute.second, Attribute(*tree, tree->documentElement, attribute.first)) << attribute.first;
    std::size_t count = 0;
    for (std::size_t a = tree->nodes[tree->documentElement].firstAttribute; a != kMsxmlNoNode; a = tree->nodes[a].next)
      ++count;
    EXPECT_EQ(c.attributes.size(), count);
  }
}

// The copy owes nothing to COM: it stays readable after the thread has left its apartment.
TEST_F(MsxmlTest, TreeOutlivesTheApartment) {
  const auto tree = LoadOk(Fixture("navigation.xml"));
  ASSERT_TRUE(tree);
  CoUninitialize();
  const std::vector<std::size_t> plugins = tree->ElementsByTagName(tree->documentElement, L"plugin");
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "E"}), Ids(*tree, plugins));
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

// ---------------------------------------------------------------------------------------------
// Threads and apartments.

// Once some thread has entered the multithreaded apartment, COM lets every other thread create
// objects in it; such a thread has still entered no apartment itself.
TEST(MsxmlApartment, ImplicitMultithreadedApartmentDoesNotCount) {
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  long outside = S_OK;
  std::thread([&] { outside = MsxmlCheckParser(); }).join();
  EXPECT_EQ(S_OK, MsxmlCheckParser());
  CoUninitialize();
  EXPECT_EQ(CO_E_NOTINITIALIZED, outside);
}

}  // namespace
