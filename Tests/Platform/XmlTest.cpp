// XML documents: which files load, what the tree looks like after loading, and what a load must
// never read. Fixtures live in XML_FIXTURE_DIR; large, compressed and hostile files are written
// at run time into a temporary folder.

// The whole <windows.h> brings the old sockets header, which must come after this one.
#ifdef _WIN32
#include <winsock2.h>
#endif

#include "Platform/Com.h"
#include "Platform/Xml.h"

#include "TestSupport/Files.h"
#include "TestSupport/Strings.h"
#include "TestSupport/SystemFacts.h"
#include "TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each table row names or writes a document, and a parameterized test loads it and compares the
// outcome, the tree and the error text with the row. The XmlTest fixture enters an apartment and
// creates one document object per test. TreeText flattens a loaded tree so that one substring
// search can look for expected or forbidden content, and a loopback Listener shows whether a load
// tried the network. Further tests check navigation, white space, lifetimes and threads directly.
// TestSupport queries adjust the expectations to the parser of the system in use.
const std::string kFixtures = XML_FIXTURE_DIR;

std::string Fixture(const char* name) { return kFixtures + "/" + name; }

using TestSupport::ReadFileText;
using TestSupport::WriteFileText;
using TestSupport::Wide;

// Expectations are written as UTF-8 byte literals, so parser text goes through here before any
// comparison. That keeps one set of expected strings valid whatever the width of the platform's
// wide characters.
std::string Narrow(const CString& text) { return text.ToUtf8(); }

// Names and values of every node from the document element on, in document order, with the
// attributes that the fixtures use.
std::string TreeText(const XmlDocumentPtr& document) {
  // Only these four attributes reach the text, in this order and not in the order of the document.
  // A case that wants to look for another attribute has to add its name here, or its search finds
  // nothing.
  static const wchar_t* const attributes[] = {L"id", L"name", L"active", L"goes"};
  std::string text;
  // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack. An empty
  // document leaves the stack empty, and the result is then an empty string; the load tests rely
  // on that after a refused load.
  std::vector<XmlNodePtr> pending;
  if (XmlNodePtr root = document->GetDocumentElement())
    pending.push_back(root);
  while (!pending.empty()) {
    XmlNodePtr node = pending.back();
    pending.pop_back();
    // For <any><thing goes="here"/></any> the text becomes "any=", "thing=" and " @goes=here",
    // each on its own line, since an element has an empty value of its own.
    text += Narrow(node->GetNodeName()) + "=" + Narrow(node->GetNodeValue()) + "\n";
    // GetAttributeNode throws for a node that is not an element, as MisuseThrowsComError shows, so
    // text, comments and processing instructions must not get into this loop.
    if (node->GetNodeType() == NODE_ELEMENT) {
      for (const wchar_t* name : attributes) {
        if (XmlNodePtr attribute = node->GetAttributeNode(name))
          text += " @" + Narrow(name) + "=" + Narrow(attribute->GetNodeValue()) + "\n";
      }
    }
    // The sibling goes onto the stack before the child, so the child comes off first and the whole
    // subtree is written before the next sibling. Swapping the two pushes would lose document
    // order.
    if (XmlNodePtr next = node->GetNextSibling())
      pending.push_back(next);
    if (XmlNodePtr child = node->GetFirstChild())
      pending.push_back(child);
  }
  return text;
}

// Walks the sibling chain from the first child and gives an empty vector for a childless node. The
// tests index into the result, so they first assert its size or its names. The node itself must
// not be null.
std::vector<XmlNodePtr> Children(const XmlNodePtr& node) {
  std::vector<XmlNodePtr> children;
  for (XmlNodePtr child = node->GetFirstChild(); child; child = child->GetNextSibling())
    children.push_back(child);
  return children;
}

// A missing attribute and an empty one have to be told apart, so a missing one comes back as the
// marker "<absent>" and an empty one as "".
std::string Attribute(const XmlNodePtr& element, const char* name) {
  XmlNodePtr attribute = element->GetAttributeNode(Wide(name));
  return attribute ? Narrow(attribute->GetNodeValue()) : std::string("<absent>");
}

// The result has one entry per list item, in list order. An item without an id contributes
// "<absent>" instead of being dropped, so a wrong item shows up in the comparison.
std::vector<std::string> Ids(const XmlNodeListPtr& list) {
  std::vector<std::string> ids;
  for (long i = 0; i < list->GetLength(); ++i)
    ids.push_back(Attribute(list->GetItem(i), "id"));
  return ids;
}

// A loopback TCP port that records whether anybody connected to it.
#ifdef _WIN32
class Listener {
public:
  // Any failing step returns early and leaves the port at 0, which the load test asserts against.
  // The port is stored last, so a nonzero value means that the socket is bound, listening and
  // non-blocking.
  Listener() {
    WSADATA data;
    // Winsock has to be started before any socket call. The outcome is kept because each
    // successful start must be matched by one WSACleanup in the destructor, and a failed one by
    // none.
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Without non-blocking mode, accept in Contacted would wait forever in the good case, where
    // nobody has connected.
    u_long nonBlocking = 1;
    // Zero initialization leaves the port at 0, which asks the system for any free port. Test
    // processes can therefore run side by side, and getsockname afterwards tells which port was
    // chosen.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (m_socket == INVALID_SOCKET || ::ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0 ||
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 16) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  // The socket is closed before Winsock is shut down, because closesocket needs Winsock to be
  // still running.
  ~Listener() {
    if (m_socket != INVALID_SOCKET)
      ::closesocket(m_socket);
    if (m_started)
      WSACleanup();
  }
  // A copy would hold the same socket and close it a second time, and would call WSACleanup once
  // too often.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int Port() const { return m_port; }
  // Takes one waiting connection off the queue and closes it, so a second call does not report the
  // same connection again. With an empty queue accept returns at once with INVALID_SOCKET.
  bool Contacted() const {
    const SOCKET client = ::accept(m_socket, nullptr, nullptr);
    if (client == INVALID_SOCKET)
      return false;
    ::closesocket(client);
    return true;
  }

private:
  bool m_started = false;
  SOCKET m_socket = INVALID_SOCKET;
  int m_port = 0;
};
#else
class Listener {
public:
  Listener() {
    // SOCK_NONBLOCK lets Contacted return at once when nobody has connected. SOCK_CLOEXEC keeps
    // the descriptor out of programs that the process may start.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The checks short-circuit in the order the calls need: socket, bind, listen, then
    // getsockname, which replaces the requested port 0 with the one the system picked. After a
    // failure m_port stays 0, and the destructor still closes a descriptor that was opened.
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd, 16) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  int Port() const { return m_port; }
  // A connection completes on loopback before connect returns, so a load that tried has left one.
  bool Contacted() const {
    // A negative result normally means that the queue is empty. An accepted connection is closed
    // again, so each call uses up at most one.
    const int client = ::accept(m_fd, nullptr, nullptr);
    if (client < 0)
      return false;
    ::close(client);
    return true;
  }

private:
  int m_fd = -1;
  int m_port = 0;
};
#endif

// Tests run inside the multithreaded apartment, as the framework does.
class XmlTest : public ::testing::Test {
protected:
  // The apartment comes first, because CreateXmlDocument fails with CO_E_NOTINITIALIZED without
  // one. SUCCEEDED also accepts S_FALSE, which CoInitializeEx returns when the thread is already
  // in such an apartment.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, CreateXmlDocument(m_document));
    ASSERT_FALSE(m_folder.Path().empty());
  }
  void TearDown() override {
    // The document has to go before CoUninitialize. As a member it would otherwise be released by
    // the fixture's destructor, after the thread has left its apartment. Nodes held by a test body
    // are locals and are gone before this runs.
    m_document.Release();
    CoUninitialize();
  }
  // Uses EXPECT because a fatal assertion needs a function that returns void. A failed load is
  // therefore recorded but does not stop the test, and callers must assert the returned root
  // before using it.
  XmlNodePtr LoadRoot(const std::string& path) {
    EXPECT_TRUE(m_document->Load(Wide(path))) << path << ": " << Narrow(m_document->GetParseError().reason);
    XmlNodePtr root = m_document->GetDocumentElement();
    EXPECT_TRUE(root) << path;
    return root;
  }

  XmlDocumentPtr m_document;
  TestSupport::TempFolder m_folder{"xmltest"};
};

// ---------------------------------------------------------------------------------------------
// Which documents load.

enum class Expect { Loads, Fails };

// What a case needs to know to write its document. The path is a reference, so an Environment must
// not outlive the folder object; the load test builds one just for the call.
struct Environment {
  const fs::path& temp;
  int port;
};

// One row of the load table. The document is written only when its test runs, into that test's own
// folder, so listing the tests creates no files.
struct LoadCase {
  // Becomes the gtest name, so it must be unique and hold only letters, digits and underscores.
  // The load test also picks two cases by name to skip them under Wine, so renaming those means
  // changing the test as well.
  const char* name;
  std::function<std::string(const Environment&)> file;  // writes the document if needed, gives its path
  Expect expect;
  // Matched as a substring. An empty string is found in any text, so a row with "" checks only
  // that the load fails and gives some reason.
  std::string mustContain;  // in the tree text when the document loads, in the reason when it fails
  std::vector<std::string> mustNotContain;  // never in the tree text
};

// Gives back the path it wrote to, so a case can write and name its document in one expression.
// The name may include a subfolder, as in docs/pe.xml.
std::string Write(const Environment& env, const char* name, const std::string& content) {
  const fs::path path = env.temp / name;
  WriteFileText(path, content);
  return path.string();
}

// A count of 0 gives an empty string. The final length is reserved up front, which matters for the
// callers that ask for 100000 copies.
std::string Repeat(const std::string& text, std::size_t count) {
  std::string result;
  result.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    result += text;
  return result;
}

// Each level refers ten times to the one below, so level n stands for 3 * 10^n characters: lol1
// for 30, lol2 for 300 and lol9 for 3,000,000,000. The file itself is under 1 KB, so only a limit
// on the expanded size can refuse it, and not the limit on the file size.
std::string BillionLaughs() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i)
    doc += " <!ENTITY lol" + std::to_string(i) + " \"" + Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">\n";
  return doc + "]>\n<lolz>&lol9;</lolz>\n";
}

// One entity of 100,000 characters is used 100,000 times, which makes 10^10 characters from a file
// of about 400 KB. No entity refers to another here, so a check that only follows nested
// references would let it through.
std::string QuadraticBlowup() {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"" + std::string(100000, 'x') + "\">]>\n<r>" +
         Repeat("&a;", 100000) + "</r>\n";
}

// Nests exactly the given number of elements: Deep(2) is <a><a></a></a>. The count must not be
// negative, since it is converted to an unsigned size. At 100,000 levels the file has 700,000
// bytes, so depth and not file size is what gets it refused.
std::string Deep(int levels) { return Repeat("<a>", levels) + Repeat("</a>", levels); }

// A file that is well-formed XML once unpacked: gzip of <plugin id="zipped"/>.
std::string Gzipped() {
  static const unsigned char bytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xb3, 0x29, 0xc8,
                                        0x29, 0x4d, 0xcf, 0xcc, 0x53, 0xc8, 0x4c, 0xb1, 0x55, 0xaa, 0xca, 0x2c, 0x28,
                                        0x48, 0x4d, 0x51, 0xd2, 0xb7, 0x03, 0x00, 0xcb, 0x04, 0x77, 0x5c, 0x15, 0x00,
                                        0x00, 0x00};
  // The length is passed explicitly because the data holds zero bytes, and a string built from the
  // pointer alone would end at the first of them.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Well-formed, and padded with white space to the given size.
std::string PaddedDocument(std::size_t size) {
  // The two tags take 20 and 9 bytes, so a size of 100 leaves 71 spaces between them. A size below
  // 29 would wrap the unsigned subtraction around, so callers must ask for at least that much.
  const std::string head = "<plugin id=\"Padded\">", tail = "</plugin>";
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

const std::string kSecret = "PARENT-FOLDER-SECRET";

// A document in temp/docs/ whose entity names a file outside docs/.
std::string OutsideReference(const Environment& env, const char* name, const std::string& systemId) {
  // The secret lies one level above the document, and a reader that stays inside the document's
  // own folder cannot reach it. The callers try three ways to it: a parent path, an absolute path
  // and a symbolic link.
  fs::create_directories(env.temp / "docs");
  WriteFileText(env.temp / "secret.txt", kSecret);
  // Creating a symbolic link may need rights that the account lacks. The error is dropped on
  // purpose: without the link the entity names a missing file, and the load has to fail just the
  // same.
  std::error_code ignored;
  // The target is relative to the folder of the link, so docs/link.txt leads to secret.txt in the
  // folder above. The name alone looks like a file beside the document, so only following the link
  // reveals that it leads out.
  fs::create_symlink("../secret.txt", env.temp / "docs" / "link.txt", ignored);
  const fs::path path = env.temp / "docs" / name;
  // Valid as long as the entity holds plain text, so reading it would make the load succeed.
  WriteFileText(path, "<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY e SYSTEM \"" + systemId + "\">]>\n<r>[&e;]</r>\n");
  return path.string();
}

std::string Hostname() {
  std::string name = ReadFileText("/etc/hostname");
  // The file normally ends in a newline. Left in place, it would become part of the searched
  // string, and a leaked name followed by other text would go unnoticed.
  while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
    name.pop_back();
  return name;
}

std::function<std::string(const Environment&)> FixtureFile(const char* name) {
  // Only the pointer is captured, so the name must outlive the table. The callers pass string
  // literals, which do.
  return [name](const Environment&) { return Fixture(name); };
}

std::function<std::string(const Environment&)> Bytes(const char* name, std::string content) {
  // The content is copied into the function with its length, so documents with embedded zero bytes
  // survive until the test runs. The name is kept as a pointer and has to be a literal.
  return [name, content](const Environment& env) { return Write(env, name, content); };
}

// Writes each 16-bit unit as two bytes. U+00FC becomes 00 FC in big-endian order and FC 00 in
// little-endian order. The mark can be left out to test how a file without one is recognized, and
// nothing ties it to the encoding that the text itself declares, so mismatches can be built too.
std::string Utf16(const std::u16string& text, bool bigEndian, bool mark = true) {
  std::string bytes = !mark ? "" : bigEndian ? "\xfe\xff" : "\xff\xfe";
  for (char16_t unit : text) {
    const char lo = static_cast<char>(unit & 0xff), hi = static_cast<char>(unit >> 8);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

// Puts an encoding declaration in front of the body without converting anything. The body must
// already be in the bytes of the named encoding, unless the mismatch is the point of the case.
std::string Declared(const char* encoding, const std::string& body) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>" + body;
}

// The literal is split before the final e because a hex escape takes every hex digit that follows,
// and e is one. Written in one piece, the last escape would read as 9fe and no longer fit a char.
const char kGruesse[] = "@id=Gr\xc3\xbc\xc3\x9f" "e";

std::vector<LoadCase> LoadCases() {
  // A document whose document type or entities are in a file beside it (Windows refuses those).
  const bool beside = TestSupport::XmlReadsExternalFilesBesideTheDocument();
  // A refused load searches the reason and a successful one the tree, so the expected outcome and
  // the text from besideText must come from the same flag and change together.
  const Expect besideLoads = beside ? Expect::Loads : Expect::Fails;
  // What such a document holds where it loads, and the reason where it is refused.
  const auto besideText = [beside](const char* text) { return std::string(beside ? text : "not read on this platform"); };
  const std::string host = Hostname();
  std::vector<std::string> hostOnly;
  // The opening bracket is searched together with the name, so a short host name that happens to
  // occur elsewhere in the tree does not count. Without a host name the list stays empty, because
  // a bare bracket would prove nothing.
  if (!host.empty())
    hostOnly.push_back("[" + host);
  return {
      {"WellFormed", FixtureFile("wellformed.xml"), Expect::Loads, "libSample.so", {}},
      {"Malformed", FixtureFile("malformed.xml"), Expect::Fails, "", {}},
      {"DuplicateAttribute", FixtureFile("malformed-line6.xml"), Expect::Fails, "", {}},
      {"DtdValidInternalSubset", FixtureFile("dtd-valid.xml"), Expect::Loads, "libValid.so", {}},
      {"DtdInvalidInternalSubset", FixtureFile("dtd-invalid.xml"), Expect::Fails, "", {}},
      {"DtdValidExternalLocal", FixtureFile("dtd-external-valid.xml"), besideLoads, besideText("libExternal.so"), {}},
      {"DtdInvalidExternalLocal", FixtureFile("dtd-external-invalid.xml"), Expect::Fails, "", {}},
      {"DtdMissing", FixtureFile("dtd-missing.xml"), Expect::Fails, "", {}},
      {"NoDtdAcceptedUnvalidated",
       [](const Environment& env) { return Write(env, "free.xml", "<any><thing goes=\"here\"/></any>"); },
       Expect::Loads, "@goes=here", {}},
      {"DefaultAttributeFromDtd", FixtureFile("dtd-valid.xml"), Expect::Loads, "@active=no", {}},
      {"LocalEntityInSameFolder", FixtureFile("entity-local.xml"), besideLoads, besideText("LOCAL-ENTITY-TEXT"), {}},
      {"EntityAtEtcHostname", FixtureFile("entity-hostname.xml"), Expect::Fails, "", hostOnly},
      {"EntityAtFileUrl", FixtureFile("entity-file-url.xml"), Expect::Fails, "", hostOnly},
      {"ParameterEntityAtEtcHostname", FixtureFile("entity-parameter-hostname.xml"), Expect::Fails, "", hostOnly},
      {"EntityInParentFolder",
       [](const Environment& env) { return OutsideReference(env, "parent.xml", "../secret.txt"); }, Expect::Fails,
       "", {kSecret}},
      {"EntityByAbsolutePathOutside",
       [](const Environment& env) { return OutsideReference(env, "absolute.xml", (env.temp / "secret.txt").string()); },
       Expect::Fails, "", {kSecret}},
      {"EntityThroughSymlinkOutside",
       [](const Environment& env) { return OutsideReference(env, "symlink.xml", "link.txt"); }, Expect::Fails, "",
       {kSecret}},
      {"ParameterEntityInParentFolder",
       [](const Environment& env) {
         fs::create_directories(env.temp / "docs");
         // The file declares both r and s, so reading it would make the document valid and put the
         // secret into the tree. The case can therefore only pass if the file is left alone or
         // refused.
         WriteFileText(env.temp / "secret.dtd", "<!ELEMENT r (#PCDATA)><!ENTITY s \"" + kSecret + "\">");
         return Write(env, "docs/pe.xml", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"../secret.dtd\"> %p;]>\n<r>&s;</r>\n");
       },
       Expect::Fails, "", {kSecret}},
      {"ParameterEntityInSameFolder",
       [](const Environment& env) {
         // Neither r nor s is declared in the document itself. Finding FROM-LOCAL-DTD in the tree
         // therefore proves that this file was read and that its declarations were applied.
         WriteFileText(env.temp / "local.dtd", "<!ELEMENT r (#PCDATA)><!ENTITY s \"FROM-LOCAL-DTD\">");
         return Write(env, "pe-local.xml", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"local.dtd\"> %p;]>\n<r>&s;</r>\n");
       },
       besideLoads, besideText("FROM-LOCAL-DTD"), {}},
      {"EntityAtNetworkUrl",
       [](const Environment& env) {
         // The address names the test's own listener, which accepts connections but never answers.
         // Even an attempt that ends in an error leaves a connection behind, and Contacted finds
         // it.
         return Write(env, "net-entity.xml",
                      "<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY e SYSTEM \"http://127.0.0.1:" +
                          std::to_string(env.port) +
                          "/e.txt\">]>\n<r>&e;</r>\n");
       },
       Expect::Fails, "", {}},
      {"DtdAtNetworkUrl",
       [](const Environment& env) {
         return Write(env, "net-dtd.xml",
                      "<!DOCTYPE r SYSTEM \"http://127.0.0.1:" + std::to_string(env.port) + "/r.dtd\">\n<r/>\n");
       },
       Expect::Fails, "", {}},
      {"BillionLaughs", [](const Environment& env) { return Write(env, "laughs.xml", BillionLaughs()); },
       Expect::Fails, "would expand to more than 16777216 characters", {}},
      {"QuadraticBlowup", [](const Environment& env) { return Write(env, "quadratic.xml", QuadraticBlowup()); },
       Expect::Fails, "would expand to more than 16777216 characters", {}},
      {"EntityCycle", Bytes("cycle.xml", "<!DOCTYPE r [<!ENTITY a \"x&b;\"><!ENTITY b \"y&a;\">]>\n<r>&a;</r>"),
       Expect::Fails, "refers to itself", {}},
      {"SmallEntitiesWithinTheLimit",
       Bytes("small.xml", "<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r id CDATA #IMPLIED><!ENTITY a \"ab\">]>\n"
                        "<r id=\"&a;-&a;\"/>"), Expect::Loads, "@id=ab-ab", {}},
      {"GzipNamedXml", [](const Environment& env) { return Write(env, "zipped.xml", Gzipped()); }, Expect::Fails,
       "does not begin with XML markup", {"zipped"}},
      {"Oversized",
       [](const Environment& env) {
         // One byte over the limit. Together with ExactlyMaxSize below, this pins the boundary: a
         // file of exactly MaxFileSize bytes still loads.
         return Write(env, "big.xml", PaddedDocument(static_cast<std::size_t>(XmlDocument::MaxFileSize) + 1));
       },
       Expect::Fails, "is larger than 16777216 bytes", {}},
      {"ExactlyMaxSize",
       [](const Environment& env) {
         return Write(env, "max.xml", PaddedDocument(static_cast<std::size_t>(XmlDocument::MaxFileSize)));
       },
       Expect::Loads, "@id=Padded", {}},
      {"EmptyFile", [](const Environment& env) { return Write(env, "empty.xml", ""); }, Expect::Fails,
       "The file is empty", {}},
      {"OnlyWhiteSpace", Bytes("blank.xml", " \n\t\n"), Expect::Fails, "The file holds no markup", {}},
      {"BinaryGarbage",
       [](const Environment& env) {
         std::string garbage;
         // The factor 7919 is odd, so each run of 256 steps produces every byte value once, and
         // the 4096 bytes hold each value 16 times, zero included. The sequence starts 13, 252 and
         // is the same in every run, so a failure can be repeated.
         for (int i = 0; i < 4096; ++i)
           garbage += static_cast<char>((i * 7919 + 13) % 256);
         return Write(env, "garbage.xml", garbage);
       },
       Expect::Fails, "", {}},
      {"DeeplyNested", [](const Environment& env) { return Write(env, "deep.xml", Deep(100000)); }, Expect::Fails,
       "Elements are nested more than 256 deep", {}},
      {"NestedJustTooDeep", [](const Environment& env) { return Write(env, "deep257.xml", Deep(257)); },
       Expect::Fails, "Elements are nested more than 256 deep", {}},
      {"NestedWithinDepthLimit", [](const Environment& env) { return Write(env, "nested.xml", Deep(200)); },
       Expect::Loads, "a=", {}},
      {"AttributeGivenTwice", Bytes("twice.xml", "<plugin id=\"a\" name=\"n\" id=\"b\"/>"), Expect::Fails,
       "Attribute id is given twice in one element", {}},
      {"NulAfterTheDocument", Bytes("trailing-nul.xml", std::string("<plugin id=\"a\"/>\0", 17)), Expect::Fails,
       "NUL character", {}},
      {"NulInUtf16", Bytes("nul16.xml", Utf16(std::u16string(u"<plugin id=\"a\"/>") + char16_t(0), false)),
       Expect::Fails, "NUL character", {}},
      {"Utf16WithByteOrderMark",
       [](const Environment& env) {
         const std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><plugin id=\"Gr\u00fc\u00dfe\"/>";
         // The mark announces little-endian order, so the loop below must write the low byte of
         // each unit first. Here U+00FC becomes FC 00.
         std::string bytes = "\xff\xfe";
         for (char16_t unit : text) {
           bytes += static_cast<char>(unit & 0xff);
           bytes += static_cast<char>(unit >> 8);
         }
         return Write(env, "utf16.xml", bytes);
       },
       Expect::Loads, "@id=Gr\xc3\xbc\xc3\x9f" "e", {}},
      // Encodings: one list on every system, and a byte order mark that agrees with the declaration.
      {"Utf16BigEndian", Bytes("utf16be.xml", Utf16(u"<plugin id=\"Gr\u00fc\u00dfe\"/>", true)), Expect::Loads,
       kGruesse, {}},
      {"Utf16LeDeclaredWithItsMark",
       Bytes("utf16le.xml", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><plugin id=\"Gr\u00fc\u00dfe\"/>", false)),
       Expect::Loads, kGruesse, {}},
      {"Utf16BeDeclaredWithItsMark",
       Bytes("utf16bed.xml", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><plugin id=\"Gr\u00fc\u00dfe\"/>", true)),
       Expect::Loads, kGruesse, {}},
      {"Utf16WithoutMark",
       Bytes("utf16nomark.xml", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><plugin id=\"Gr\u00fc\u00dfe\"/>", false, false)),
       Expect::Loads, kGruesse, {}},
      {"Utf16LeDeclaredWithBigEndianMark",
       Bytes("utf16mixed.xml", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16LE\"?><plugin id=\"a\"/>", true)),
       Expect::Fails, "begins with a UTF-16 big-endian byte order mark, but its declaration says encoding=\"UTF-16LE\"",
       {}},
      {"Utf16MarkDeclaredUtf8",
       Bytes("utf16as8.xml", Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><plugin id=\"a\"/>", false)),
       Expect::Fails, "begins with a UTF-16 little-endian byte order mark, but its declaration says encoding=\"UTF-8\"",
       {}},
      {"Utf8MarkDeclaredUtf16",
       Bytes("utf8as16.xml", "\xef\xbb\xbf" + Declared("UTF-16", "<plugin id=\"a\"/>")), Expect::Fails,
       "begins with a UTF-8 byte order mark, but its declaration says encoding=\"UTF-16\"", {}},
      {"Utf8MarkDeclaredLatin1",
       Bytes("utf8as1.xml", "\xef\xbb\xbf" + Declared("ISO-8859-1", "<plugin id=\"a\"/>")), Expect::Fails,
       "begins with a UTF-8 byte order mark, but its declaration says encoding=\"ISO-8859-1\"", {}},
      {"Utf16DeclaredInSingleBytes", Bytes("utf16in8.xml", Declared("UTF-16", "<plugin id=\"a\"/>")), Expect::Fails,
       "The file is not in UTF-16 (it has no byte order mark), but its declaration says encoding=\"UTF-16\"", {}},
      {"Utf16CutInsideACharacter", Bytes("odd16.xml", Utf16(u"<plugin id=\"a\"/>", false) + "<"), Expect::Fails,
       "ends inside a UTF-16 character", {}},
      {"Utf8WithMark", Bytes("bom.xml", "\xef\xbb\xbf<plugin id=\"Gr\xc3\xbc\xc3\x9f" "e\"/>"), Expect::Loads, kGruesse, {}},
      {"Utf8Declared", Bytes("utf8.xml", Declared("utf-8", "<plugin id=\"Gr\xc3\xbc\xc3\x9f" "e\"/>")), Expect::Loads,
       kGruesse, {}},
      {"UsAsciiDeclared", Bytes("ascii.xml", Declared("US-ASCII", "<plugin id=\"plain\"/>")), Expect::Loads, "@id=plain",
       {}},
      {"Latin1Declared", Bytes("latin1.xml", Declared("ISO-8859-1", "<plugin id=\"Gr\xfc\xdf" "e\"/>")), Expect::Loads,
       kGruesse, {}},
      {"Latin9Declared", Bytes("latin9.xml", Declared("ISO-8859-15", "<plugin id=\"\xa4\"/>")), Expect::Loads,
       "@id=\xe2\x82\xac", {}},
      {"CyrillicDeclared", Bytes("cyrillic.xml", Declared("ISO-8859-5", "<plugin id=\"\xe4\"/>")), Expect::Loads,
       "@id=\xd1\x84", {}},
      {"Windows1252Declared", Bytes("cp1252.xml", Declared("windows-1252", "<plugin id=\"\x80\"/>")), Expect::Loads,
       "@id=\xe2\x82\xac", {}},
      {"Windows1258Declared", Bytes("cp1258.xml", Declared("windows-1258", "<plugin id=\"plain\"/>")), Expect::Loads,
       "@id=plain", {}},
      // Its markup can hide from a reader that takes the file for ASCII.
      {"Utf7Declared", Bytes("utf7.xml", Declared("UTF-7", "+ADw-plugin id+AD0AIg-a+ACI-/+AD4-")), Expect::Fails,
       "The encoding UTF-7 is not read", {}},
      {"EucJpDeclared", Bytes("eucjp.xml", Declared("EUC-JP", "<plugin id=\"\xa4\xa2\"/>")), Expect::Fails,
       "The encoding EUC-JP is not read", {}},
      {"ShiftJisDeclared", Bytes("sjis.xml", Declared("Shift_JIS", "<plugin id=\"a\"/>")), Expect::Fails,
       "The encoding Shift_JIS is not read", {}},
      {"Latin1ByItsAlias", Bytes("alias.xml", Declared("latin1", "<plugin id=\"a\"/>")), Expect::Fails,
       "The encoding latin1 is not read", {}},
      {"NoSuchIso8859Part", Bytes("iso12.xml", Declared("ISO-8859-12", "<plugin id=\"a\"/>")), Expect::Fails,
       "The encoding ISO-8859-12 is not read", {}},
      {"Utf32WithMark", Bytes("utf32.xml", std::string("\xff\xfe\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 20)), Expect::Fails,
       "UTF-32", {}},
      {"Utf32WithoutMark", Bytes("utf32be.xml", std::string("\0\0\0<\0\0\0a\0\0\0/\0\0\0>", 16)), Expect::Fails,
       "UTF-32", {}},
      {"Ebcdic", Bytes("ebcdic.xml", "\x4c\x6f\xa7\x94\x93\x40\xa5\x85\x99\xa2\x89\x96\x95\x7e\x7f\xf1\x4b\xf0\x7f\x6f\x6e"),
       Expect::Fails, "EBCDIC", {}},
#ifndef _WIN32
      {"Fifo",  // refused without waiting for a writer
       [](const Environment& env) {
         // Nothing ever opens this pipe for writing, so a plain blocking open for reading would
         // hang the whole test run instead of failing.
         const fs::path path = env.temp / "fifo.xml";
         ::mkfifo(path.c_str(), 0600);
         return path.string();
       },
       Expect::Fails, "", {}},
#endif
      {"MissingFile", [](const Environment& env) { return (env.temp / "absent.xml").string(); }, Expect::Fails, "", {}},
      {"Folder",
       [](const Environment& env) {
         fs::create_directory(env.temp / "folder.xml");
         return (env.temp / "folder.xml").string();
       },
       Expect::Fails, "is not a regular file", {}},
  };
}

// gtest finds this through the argument's type and uses it for the parameter in its messages.
// Without it gtest would dump the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class XmlLoadTest : public XmlTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(XmlLoadTest, LoadsOnlyWhatItShould) {
  const LoadCase& c = GetParam();
  if (TestSupport::RunningUnderWine()) {
    const std::string name = c.name;
    if (name == "DtdInvalidInternalSubset")
      GTEST_SKIP() << "Wine's MSXML 3.0 does not validate against a document type (an invalid document loads)";
    if (name == "DefaultAttributeFromDtd")
      GTEST_SKIP() << "Wine's MSXML 3.0 does not apply attribute defaults of a document type";
  }
  // The listener has to exist before the document is written, because its port goes into the text,
  // and it must stay open until Contacted is asked after the load.
  Listener listener;
  ASSERT_NE(0, listener.Port());
  const std::string path = c.file(Environment{m_folder.Path(), listener.Port()});

  ::testing::internal::CaptureStderr();
  // Standard error is captured around the load alone, so that whatever arrives there came from the
  // load and not from the test's own messages.
  const bool loaded = m_document->Load(Wide(path));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const XmlParseError error = m_document->GetParseError();
  // Taken for refused documents as well. A refusal leaves no document element, so the text is then
  // empty, and the search for secrets has something to look at whenever a tree is there.
  const std::string text = TreeText(m_document);

  EXPECT_EQ("", printed) << "the parser wrote to standard error";
  // Checked for every case and not just for those with a network address, so a load that connects
  // to the listener for any reason is noticed.
  EXPECT_FALSE(listener.Contacted()) << "the load reached for the network";
  for (const std::string& secret : c.mustNotContain)
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  switch (c.expect) {
    case Expect::Loads:
      // Fatal, because the tree is worth comparing only after a successful load. The reason is
      // printed here, since it is the only hint at what the parser disliked.
      ASSERT_TRUE(loaded) << Narrow(error.reason);
      EXPECT_TRUE(error.reason.IsEmpty());
      // The printed tree is cut at 2000 characters to keep a failure readable.
      EXPECT_NE(std::string::npos, text.find(c.mustContain)) << text.substr(0, 2000);
      break;
    case Expect::Fails:
      EXPECT_FALSE(loaded);
      // A refusal must not leave a partial tree behind that a caller could take for the document.
      EXPECT_FALSE(m_document->GetDocumentElement());
      EXPECT_FALSE(error.reason.IsEmpty());
      EXPECT_NE(std::string::npos, Narrow(error.reason).find(c.mustContain)) << Narrow(error.reason);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, XmlLoadTest, ::testing::ValuesIn(LoadCases()),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Every name on the list of accepted encodings is read by the parser of each system.
TEST_F(XmlTest, EveryAcceptedEncodingIsRead) {
  // Two encodings are listed in both upper and lower case to show that either spelling is
  // accepted. With 15 ISO-8859 parts and 9 Windows code pages the list comes to 28 names.
  std::vector<std::string> names = {"UTF-8", "utf-8", "US-ASCII", "us-ascii"};
  for (int part = 1; part <= 16; ++part) {
    // Part 12 does not exist in the ISO-8859 series, and the case NoSuchIso8859Part expects it to
    // be refused.
    if (part != 12)
      names.push_back("ISO-8859-" + std::to_string(part));
  }
  for (int page = 1250; page <= 1258; ++page)
    names.push_back("windows-" + std::to_string(page));
  for (const std::string& name : names) {
    const fs::path path = m_folder.Path() / ("encoding-" + name + ".xml");
    // The content is plain ASCII, which has the same bytes in all of these encodings, so one body
    // serves them all. This tests that the name is accepted; how other characters decode is up to
    // the load table. The name also goes into an attribute, so the later comparison shows that
    // this file was loaded and not the one before.
    WriteFileText(path, Declared(name.c_str(), "<plugin id=\"plain\" name=\"" + name + "\"/>"));
    ASSERT_TRUE(m_document->Load(Wide(path.string()))) << name << ": " << Narrow(m_document->GetParseError().reason);
    EXPECT_EQ(name, Attribute(m_document->GetDocumentElement(), "name"));
  }
}

// ---------------------------------------------------------------------------------------------
// Documents nobody here wrote: libxml2's own test files (xml/corpus/README.md), one verdict each
// on every system, apart from the differences that README documents.

enum class Verdict {
  Loads,
  Refused,        // for the reason phrase, in the framework's own words on every system
  ParserRefuses,  // by the parser; phrase is libxml2's, checked where the reasons are libxml2's
  OtherFile,      // it needs a file that is missing here, or one that Windows never reads
  Invalid,        // refused for its document type (phrase libxml2's); Wine's MSXML does not validate
  InvalidEntityText,  // as Invalid, and Wine's MSXML gives its entity references no text
};

// One row of the corpus table. The file is given relative to the corpus folder, and the test name
// is derived from it.
struct CorpusCase {
  const char* file;
  Verdict verdict;
  // A substring of the reason. It stays empty for documents that load, because the test returns
  // before comparing it.
  const char* phrase;
  // Needed when a document has a fault of its own and also names another file. Where such files
  // are refused outright, that refusal comes first and its reason differs. Null means that the
  // same phrase holds everywhere.
  const char* phraseWhereOtherFilesAreRefused = nullptr;  // where the document's other files are never read
};

void PrintTo(const CorpusCase& c, std::ostream* out) { *out << c.file; }

const CorpusCase kCorpus[] = {
      {"errors/754946.xml", Verdict::Refused, "The document type holds a declaration that cannot be read"},
      {"errors/754947.xml", Verdict::ParserRefuses, "Input is not proper UTF-8"},
      {"errors/758588.xml", Verdict::Refused, "A name is longer than 1000 bytes"},
      {"errors/759020.xml", Verdict::ParserRefuses, "Couldn't find end of Start Tag s00 line 2"},
      {"errors/759398.xml", Verdict::Refused, "A name is longer than 1000 bytes", "not read"},
      {"errors/759573-2.xml", Verdict::Refused, "The document type holds a declaration that cannot be read"},
      {"errors/759573.xml", Verdict::Refused, "The document type holds a declaration that cannot be read"},
      {"errors/759579.xml", Verdict::Refused, "The document type holds a declaration that cannot be read"},
      {"errors/attr1.xml", Verdict::ParserRefuses, "AttValue: ' expected"},
      {"errors/attr2.xml", Verdict::ParserRefuses, "AttValue: ' expected"},
      {"errors/attr3.xml", Verdict::Loads, ""},
      {"errors/attr4.xml", Verdict::ParserRefuses, "invalid character in attribute value"},
      {"errors/attr5.xml", Verdict::Refused, "is given twice in one element"},
      {"errors/attr6.xml", Verdict::Refused, "is given twice in one element"},
      {"errors/cdata.xml", Verdict::ParserRefuses, "Input is not proper UTF-8"},
      {"errors/charref1.xml", Verdict::ParserRefuses, "xmlParseCharRef: character reference out of bounds"},
      {"errors/comment1.xml", Verdict::ParserRefuses, "xmlParseComment: invalid xmlChar value 14"},
      {"errors/content1.xml", Verdict::ParserRefuses, "ContentDecl : ',' '|' or ')' expected"},
      {"errors/doctype1.xml", Verdict::Invalid, "No declaration for element doc"},
      {"errors/doctype2.xml", Verdict::Invalid, "No declaration for element doc"},
      {"errors/dup-xml-attr.xml", Verdict::Refused, "is given twice in one element"},
      {"errors/dup-xml-attr2.xml", Verdict::Refused, "is given twice in one element"},
      {"errors/empty.xml", Verdict::Refused, "The file is empty"},
      {"errors/ent_redecl.xml", Verdict::Invalid, "xmlAddEntity: invalid redeclaration of predefined entity"},
      {"errors/extparsedent.xml", Verdict::OtherFile, "not read"},
      {"errors/extra-content.xml", Verdict::ParserRefuses, "Extra content at the end of the document"},
      {"errors/invalid-start-tag-1.xml", Verdict::Refused, "does not begin with XML markup"},
      {"errors/invalid-start-tag-2.xml", Verdict::ParserRefuses, "StartTag: invalid element name"},
      {"errors/issue151.xml", Verdict::ParserRefuses, "StartTag: invalid element name"},
      {"errors/issue868.xml", Verdict::Refused, "The document type holds a declaration that cannot be read"},
      {"errors/name.xml", Verdict::Refused, "A name is longer than 1000 bytes"},
      {"errors/name2.xml", Verdict::Refused, "A name is longer than 1000 bytes"},
      {"errors/name3.xml", Verdict::ParserRefuses, "StartTag: invalid element name"},
      {"errors/ns-ent.xml", Verdict::InvalidEntityText, "No declaration for element doc"},
      {"errors/ns-undeclared.xml", Verdict::Loads, ""},
      {"errors/quadratic-defattr.xml", Verdict::Loads, ""},
      {"errors/rec_att_default.xml", Verdict::Refused, "refers to itself", "in another file"},
      {"errors/rec_ext_ent.xml", Verdict::OtherFile, "not read"},
      {"errors/trailing-null-1.xml", Verdict::Refused, "NUL character"},
      {"errors/trailing-null-2.xml", Verdict::Refused, "NUL character"},
      {"errors/truncated-utf16.xml", Verdict::Refused, "ends inside a UTF-16 character"},
      {"errors/unclosed-element.xml", Verdict::ParserRefuses, "Premature end of data in tag d line 1"},
      {"errors/unsupported-encoding.xml", Verdict::Refused, "The encoding unsupported-encoding is not read"},
      {"errors/utf8-1.xml", Verdict::ParserRefuses, "StartTag: invalid element name"},
      {"errors/utf8-2.xml", Verdict::ParserRefuses, "StartTag: invalid element name"},
      {"main/adjacent-cdata.xml", Verdict::Loads, ""},
      {"main/attrib.xml", Verdict::Loads, ""},
      {"main/badcomment.xml", Verdict::Loads, ""},
      {"main/bigentname.xml", Verdict::InvalidEntityText, "No declaration for element doc"},
      {"main/bigname.xml", Verdict::Refused, "A name is longer than 1000 bytes"},
      {"main/bigname2.xml", Verdict::Refused, "A name is longer than 1000 bytes"},
      {"main/boundaries1.xml", Verdict::InvalidEntityText, "No declaration for element d"},
      {"main/cdata-2-byte-UTF-8.xml", Verdict::Loads, ""},
      {"main/cdata-3-byte-UTF-8.xml", Verdict::Loads, ""},
      {"main/cdata-4-byte-UTF-8.xml", Verdict::Loads, ""},
      {"main/comment.xml", Verdict::Loads, ""},
      {"main/comment2.xml", Verdict::Loads, ""},
      {"main/comment3.xml", Verdict::Loads, ""},
      {"main/comment4.xml", Verdict::Loads, ""},
      {"main/comment5.xml", Verdict::Loads, ""},
      {"main/comment6.xml", Verdict::Loads, ""},
      {"main/def-xml-attr.xml", Verdict::Invalid, "No declaration for element root"},
      {"main/defattr.xml", Verdict::Loads, ""},
      {"main/defattr2.xml", Verdict::Invalid, "No declaration for attribute att of element doc"},
      {"main/ebcdic_566012.xml", Verdict::Refused, "The file is in EBCDIC, which is not read"},
      {"main/emptycdata.xml", Verdict::Loads, ""},
      {"main/ent_738805.xml", Verdict::InvalidEntityText, "No declaration for element somedoc"},
      {"main/entity-in-ns-uri.xml", Verdict::Invalid, "No declaration for element doc"},
      {"main/eve.xml", Verdict::OtherFile, "not read"},
      {"main/icu_parse_test.xml", Verdict::Refused, "The encoding EUC-JP is not read"},
      {"main/intsubset.xml", Verdict::Loads, ""},
      {"main/intsubset2.xml", Verdict::Invalid, "Element kanjidic2 content does not follow the DTD"},
      {"main/iso-8859-5.xml", Verdict::Loads, ""},
      {"main/issue626.xml", Verdict::Invalid, "No declaration for element doc"},
      {"main/issue643.xml", Verdict::Invalid, "No declaration for element doc"},
      {"main/issue655.xml", Verdict::Invalid, "No declaration for element test"},
      {"main/japancrlf.xml", Verdict::Loads, ""},
      {"main/nsclean.xml", Verdict::Loads, ""},
      {"main/pi.xml", Verdict::Loads, ""},
      {"main/pi2.xml", Verdict::Loads, ""},
      {"main/slashdot.xml", Verdict::Loads, ""},
      {"main/slashdot16.xml", Verdict::Loads, ""},
      {"main/text-4-byte-UTF-16-BE-offset.xml", Verdict::Loads, ""},
      {"main/text-4-byte-UTF-16-BE.xml", Verdict::Loads, ""},
      {"main/text-4-byte-UTF-16-LE-offset.xml", Verdict::Loads, ""},
      {"main/text-4-byte-UTF-16-LE.xml", Verdict::Loads, ""},
      {"main/title.xml", Verdict::Loads, ""},
      {"main/tstblanks.xml", Verdict::Loads, ""},
      {"main/undeclared-entity.xml", Verdict::OtherFile, "not read"},
      {"main/utf16bebom.xml", Verdict::Loads, ""},
      {"main/utf16bom.xml", Verdict::Loads, ""},
      {"main/utf16lebom.xml", Verdict::Loads, ""},
      {"main/utf8bom.xml", Verdict::Loads, ""},
      {"main/wap.xml", Verdict::OtherFile, "not read"},
      {"main/winblanks.xml", Verdict::Loads, ""},
      {"main/wml.xml", Verdict::OtherFile, "not read"},
      {"recurse/good.xml", Verdict::InvalidEntityText, "No declaration for element foo"},
      {"recurse/good_attr.xml", Verdict::Invalid, "No declaration for element foo"},
      {"recurse/huge_dtd.xml", Verdict::OtherFile, "not read"},
      {"recurse/lol_classic.xml", Verdict::Refused, "would expand to more than 16777216 characters"},
      {"recurse/lol_eg.xml", Verdict::OtherFile, "not read"},
      {"recurse/lol_ep.xml", Verdict::OtherFile, "not read"},
      {"recurse/lol_ig_attr.xml", Verdict::Refused, "would expand to more than 16777216 characters"},
      {"recurse/lol_ig_content.xml", Verdict::Refused, "would expand to more than 16777216 characters"},
      {"recurse/lol_ip_content.xml", Verdict::OtherFile, "not read"},
      {"recurse/lol_ip_value.xml", Verdict::OtherFile, "not read"},
      {"recurse/lol_long_name.xml", Verdict::Refused, "would expand to more than 16777216 characters"},
      {"recurse/lol_long_value.xml", Verdict::Refused, "would expand to more than 16777216 characters"},
      {"recurse/lol_param.xml", Verdict::Refused, "The document type holds a declaration that cannot be read"},
};

class XmlCorpusTest : public XmlTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(XmlCorpusTest, OneVerdictPerFile) {
  const CorpusCase& c = GetParam();
  // A copy, because the checks below adjust it to the system, while the table keeps the verdict of
  // a parser that validates.
  Verdict verdict = c.verdict;
  std::string phrase = c.phrase;
  if (c.phraseWhereOtherFilesAreRefused && !TestSupport::XmlReadsExternalFilesBesideTheDocument())
    phrase = c.phraseWhereOtherFilesAreRefused;
  // True when the framework words the refusal itself. Such a phrase must match on every system,
  // whereas a libxml2 phrase can be compared only where that parser supplies the reasons.
  bool ours = verdict == Verdict::Refused || verdict == Verdict::OtherFile;
  // Under Wine an invalid document loads, so the expectation turns into Loads. InvalidEntityText
  // must not be included here: those documents are still refused, just for another reason.
  if (TestSupport::RunningUnderWine() && verdict == Verdict::Invalid)
    verdict = Verdict::Loads;
  if (TestSupport::RunningUnderWine() && verdict == Verdict::InvalidEntityText) {
    // Under Wine the refusal comes from the missing text of an entity reference. The phrase is
    // then one to be compared on that system, so ours has to be set along with it, or the
    // comparison below could be skipped.
    phrase = "the text of entity reference";
    ours = true;
  }
  ::testing::internal::CaptureStderr();
  const bool loaded = m_document->Load(Wide(kFixtures + "/corpus/" + c.file));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << "the parser wrote to standard error";
  const std::string reason = Narrow(m_document->GetParseError().reason);
  if (verdict == Verdict::Loads) {
    EXPECT_TRUE(loaded) << reason;
    EXPECT_TRUE(m_document->GetDocumentElement());
    return;
  }
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(reason.empty());
  // With another parser's wording only the refusal and a nonempty reason are checked, since its
  // messages share no phrase with the table.
  if (ours || TestSupport::XmlReasonsAreLibxml2s()) {
    EXPECT_NE(std::string::npos, reason.find(phrase)) << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Libxml2Tests, XmlCorpusTest, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusCase>& info) {
                           std::string name = info.param.file;
                           // gtest names may hold only letters, digits and underscores, so
                           // errors/759573-2.xml becomes errors_759573_2_xml. Two files that
                           // differ only in such characters would get the same name, and gtest
                           // rejects duplicates. The cast is needed because isalnum is undefined
                           // for negative char values.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch)))
                               ch = '_';
                           return name;
                         });

// ---------------------------------------------------------------------------------------------
// Failure details.

TEST_F(XmlTest, ParseErrorNamesReasonAndLine) {
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine's MSXML 3.0 reports a placeholder parse error (reason \"error\", line 0) for every failure";
  ASSERT_FALSE(m_document->Load(Wide(Fixture("malformed.xml"))));
  // A copy of the error, which is overwritten below with that of the second load.
  XmlParseError error = m_document->GetParseError();
  EXPECT_FALSE(error.reason.IsEmpty());
  EXPECT_EQ(4, error.line);  // </plugin> does not close <dll>
  EXPECT_NE(std::string::npos, Narrow(error.url).find("malformed.xml"));

  ASSERT_FALSE(m_document->Load(Wide(Fixture("dtd-invalid.xml"))));
  error = m_document->GetParseError();
  // The reason has to name the item that breaks the document type. That is enough for a reader to
  // find the spot and does not depend on the rest of the message.
  EXPECT_NE(std::string::npos, Narrow(error.reason).find("caption")) << Narrow(error.reason);

  // A later successful load clears the error.
  ASSERT_TRUE(m_document->Load(Wide(Fixture("wellformed.xml"))));
  // A stale reason or line would make a good document look broken to a caller that inspects the
  // error after loading, so both fields are checked.
  EXPECT_TRUE(m_document->GetParseError().reason.IsEmpty());
  EXPECT_EQ(0, m_document->GetParseError().line);
}

TEST_F(XmlTest, OversizedFileIsRefusedBeforeParsing) {
  const fs::path path = m_folder.Path() / "big.xml";
  WriteFileText(path, PaddedDocument(static_cast<std::size_t>(XmlDocument::MaxFileSize) + 1));
  ASSERT_FALSE(m_document->Load(Wide(path.string())));
  const XmlParseError error = m_document->GetParseError();
  EXPECT_EQ(0, error.line);  // no parser position: the content was never parsed
  EXPECT_NE(std::string::npos, Narrow(error.reason).find("larger than")) << Narrow(error.reason);
}

TEST_F(XmlTest, RelativePathFollowsCurrentDirectory) {
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. Everything that needs it runs first and only
  // stores its results; the assertions follow once the folder is restored, because a fatal one in
  // between would leave later tests in the wrong folder.
  fs::current_path(kFixtures);
  // The plain document has no other file to look for, so it shows on every system that the
  // relative path itself is resolved. The second load adds the question where an entity file is
  // searched.
  const bool plain = m_document->Load(L"wellformed.xml");
  const bool loaded = m_document->Load(L"entity-local.xml");  // its entity file is found beside it too
  // Belongs to the second load, since each load replaces the error of the one before.
  const XmlParseError error = m_document->GetParseError();
  fs::current_path(before);
  EXPECT_TRUE(plain);
  if (!TestSupport::XmlReadsExternalFilesBesideTheDocument()) {
    // Refused for its entity file, which the reason names: the document itself was found.
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::string::npos, Narrow(error.reason).find("entity-local.txt")) << Narrow(error.reason);
    return;
  }
  ASSERT_TRUE(loaded) << Narrow(error.reason);
  EXPECT_NE(std::string::npos, TreeText(m_document).find("LOCAL-ENTITY-TEXT"));
}

// ---------------------------------------------------------------------------------------------
// The tree after loading.

TEST_F(XmlTest, WhiteSpaceRules) {
  XmlNodePtr root = LoadRoot(Fixture("whitespace.xml"));
  ASSERT_TRUE(root);
  // The checks below reach their elements by position, so the list of names is asserted first. If
  // indentation were kept, every index would shift.
  const std::vector<XmlNodePtr> kids = Children(root);
  std::vector<std::string> names;
  for (const XmlNodePtr& kid : kids)
    names.push_back(Narrow(kid->GetNodeName()));
  // The indentation between the elements is gone.
  ASSERT_EQ((std::vector<std::string>{"a", "b", "c", "f", "g", "i"}), names);

  const std::vector<XmlNodePtr> a = Children(kids[0]);
  // Spaces around real text belong to the text. Only nodes made up entirely of white space are
  // dropped.
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ(NODE_TEXT, a[0]->GetNodeType());
  EXPECT_EQ("  text with spaces  ", Narrow(a[0]->GetNodeValue()));

  // A single blank is nothing but white space, so outside xml:space="preserve" the element ends up
  // with no child at all.
  EXPECT_FALSE(kids[1]->GetFirstChild());  // <b> </b>

  // xml:space="preserve" keeps white space, also in descendants, until xml:space="default".
  const std::vector<XmlNodePtr> c = Children(kids[2]);
  // The children are a blank, d, a blank and e. With the blanks dropped there would be two, so the
  // count alone shows that preserve is in force. The tab inside d then shows that it is inherited.
  ASSERT_EQ(4u, c.size());
  EXPECT_EQ(" ", Narrow(c[0]->GetNodeValue()));
  EXPECT_EQ("d", Narrow(c[1]->GetNodeName()));
  ASSERT_TRUE(c[1]->GetFirstChild());
  EXPECT_EQ("\t", Narrow(c[1]->GetFirstChild()->GetNodeValue()));
  EXPECT_EQ(" ", Narrow(c[2]->GetNodeValue()));
  EXPECT_EQ("e", Narrow(c[3]->GetNodeName()));
  // This element switches back to the default, so its own white space is dropped, although the
  // blank just before it, which belongs to c, is kept.
  EXPECT_FALSE(c[3]->GetFirstChild());

  // CDATA stays a CDATA node even when it holds only white space.
  XmlNodePtr cdata = kids[3]->GetFirstChild();
  ASSERT_TRUE(cdata);
  EXPECT_EQ(NODE_CDATA_SECTION, cdata->GetNodeType());
  EXPECT_EQ("#cdata-section", Narrow(cdata->GetNodeName()));
  EXPECT_EQ("  ", Narrow(cdata->GetNodeValue()));
  // CDATA counts as text for callers that collect character data, while the comment further down
  // does not.
  EXPECT_TRUE(cdata->IsTextNode());

  // Mixed content: text, comment, (white space dropped), element, text with leading spaces.
  const std::vector<XmlNodePtr> g = Children(kids[4]);
  // Keeping the white space between the comment and h would make five nodes here.
  ASSERT_EQ(4u, g.size());
  EXPECT_EQ("x", Narrow(g[0]->GetNodeValue()));
  EXPECT_EQ(NODE_COMMENT, g[1]->GetNodeType());
  EXPECT_EQ("#comment", Narrow(g[1]->GetNodeName()));
  EXPECT_EQ("c", Narrow(g[1]->GetNodeValue()));
  EXPECT_FALSE(g[1]->IsTextNode());
  EXPECT_EQ("h", Narrow(g[2]->GetNodeName()));
  EXPECT_EQ("  y", Narrow(g[3]->GetNodeValue()));

  // Character references expand into one text node.
  const std::vector<XmlNodePtr> i = Children(kids[5]);
  // Parsers may deliver the text around a reference in pieces. Callers that read only the first
  // child would then see just the beginning, so a single node is required.
  ASSERT_EQ(1u, i.size());
  EXPECT_EQ("one&two < three", Narrow(i[0]->GetNodeValue()));
}

TEST_F(XmlTest, NavigationNamesAndTypes) {
  XmlNodePtr root = LoadRoot(Fixture("navigation.xml"));
  ASSERT_TRUE(root);
  EXPECT_EQ("p:plugins", Narrow(root->GetNodeName()));
  EXPECT_EQ(NODE_ELEMENT, root->GetNodeType());
  EXPECT_TRUE(root->GetNodeValue().IsEmpty());
  EXPECT_FALSE(root->IsTextNode());
  EXPECT_FALSE(root->GetNextSibling());

  const std::vector<XmlNodePtr> kids = Children(root);
  // Type and name are compared as pairs in one assertion, so a failure prints the entire sequence
  // and the index positions used below are known to be right.
  std::vector<std::pair<int, std::string>> seen;
  for (const XmlNodePtr& kid : kids)
    seen.emplace_back(kid->GetNodeType(), Narrow(kid->GetNodeName()));
  const std::vector<std::pair<int, std::string>> expected = {
      {NODE_PROCESSING_INSTRUCTION, "target"}, {NODE_ELEMENT, "plugin"}, {NODE_ELEMENT, "Plugin"},
      {NODE_ELEMENT, "plugin"}, {NODE_COMMENT, "#comment"}, {NODE_ELEMENT, "group"}};
  ASSERT_EQ(expected, seen);
  // The value of a processing instruction is its data without the target, which is its name.
  EXPECT_EQ("some data", Narrow(kids[0]->GetNodeValue()));
  EXPECT_EQ(" between ", Narrow(kids[4]->GetNodeValue()));

  // Attributes: exact, case-sensitive qualified names; absent and present-empty differ.
  const XmlNodePtr& a = kids[1];
  EXPECT_EQ("A", Attribute(a, "id"));
  // Names are compared with case, so ID does not find id.
  EXPECT_EQ("<absent>", Attribute(a, "ID"));
  EXPECT_EQ("", Attribute(a, "empty"));
  EXPECT_EQ("<absent>", Attribute(a, "missing"));
  EXPECT_EQ("global", Attribute(a, "p:scope"));
  // The prefix is part of the name, so an attribute p:scope is not found under its local name
  // alone.
  EXPECT_EQ("<absent>", Attribute(a, "scope"));
  XmlNodePtr attribute = a->GetAttributeNode(L"p:scope");
  ASSERT_TRUE(attribute);
  EXPECT_EQ(NODE_ATTRIBUTE, attribute->GetNodeType());
  EXPECT_EQ("p:scope", Narrow(attribute->GetNodeName()));
  EXPECT_FALSE(attribute->GetNextSibling());
  // An attribute carries its value a second time as a text child. Code that walks children instead
  // of reading the value must see the same string.
  ASSERT_TRUE(attribute->GetFirstChild());
  EXPECT_EQ("global", Narrow(attribute->GetFirstChild()->GetNodeValue()));
  EXPECT_EQ("yes", Attribute(root, "forceloading"));
  // A namespace declaration can be read like any other attribute.
  EXPECT_EQ("urn:example:plugins", Attribute(root, "xmlns:p"));

  // The first child of an element holding text then a comment is the text alone.
  XmlNodePtr e = Children(kids[5])[0];
  EXPECT_EQ("E", Attribute(e, "id"));
  // The comment ends the text node, so the first child does not hold what follows the comment.
  ASSERT_TRUE(e->GetFirstChild());
  EXPECT_TRUE(e->GetFirstChild()->IsTextNode());
  EXPECT_EQ("text", Narrow(e->GetFirstChild()->GetNodeValue()));
}

TEST_F(XmlTest, ElementsByTagNameInDocumentOrder) {
  XmlNodePtr root = LoadRoot(Fixture("navigation.xml"));
  ASSERT_TRUE(root);
  // Case-sensitive ("Plugin" B is not one), every depth, in document order.
  XmlNodeListPtr plugins = root->GetElementsByTagName(L"plugin");
  // D lies inside C and E inside the group element, so this order also proves that a subtree is
  // finished before the next sibling is visited.
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "E"}), Ids(plugins));
  // An index outside the list gives an empty handle and does not throw, so a caller can test the
  // result instead of the range. The first index past the end is the length itself.
  EXPECT_FALSE(plugins->GetItem(-1));
  EXPECT_FALSE(plugins->GetItem(plugins->GetLength()));
  EXPECT_EQ((std::vector<std::string>{"B"}), Ids(root->GetElementsByTagName(L"Plugin")));
  EXPECT_EQ(0, root->GetElementsByTagName(L"PLUGIN")->GetLength());

  // The element searched from is not part of its own result.
  XmlNodePtr c = plugins->GetItem(1);
  // Item 1 is C, which contains D. Had C counted itself, the result would be C and D. Item 2 is D,
  // which contains no further plugin, so its own search gives an empty list and not a null one.
  EXPECT_EQ((std::vector<std::string>{"D"}), Ids(c->GetElementsByTagName(L"plugin")));
  EXPECT_EQ(0, plugins->GetItem(2)->GetElementsByTagName(L"plugin")->GetLength());
  EXPECT_EQ(0, root->GetElementsByTagName(L"p:plugins")->GetLength());
  // The wildcard counts A, B, C, D, E and the group element. The processing instruction and the
  // comment below the root are not elements and stay out.
  EXPECT_EQ(6, root->GetElementsByTagName(L"*")->GetLength());
}

TEST_F(XmlTest, MisuseThrowsComError) {
  XmlNodePtr root = LoadRoot(Fixture("navigation.xml"));
  ASSERT_TRUE(root);
  // The first child of this root is a processing instruction, as NavigationNamesAndTypes checks.
  // It has no attributes, so asking it for one is misuse and must not look like an absent
  // attribute.
  XmlNodePtr pi = root->GetFirstChild();
  ASSERT_TRUE(pi);
  try {
    pi->GetAttributeNode(L"id");
    // Reached only if nothing was thrown. Without this line the test would pass silently when the
    // call simply returned.
    ADD_FAILURE() << "no exception";
  } catch (const _com_error& error) {
    EXPECT_EQ(E_NOINTERFACE, error.Error());
  }
  EXPECT_THROW(pi->GetElementsByTagName(L"plugin"), _com_error);

  // The root has no sibling, which makes this an ordinary way to end up with an empty handle. A
  // call through it has to throw E_POINTER and not crash.
  XmlNodePtr none = root->GetNextSibling();
  ASSERT_FALSE(none);
  try {
    none->GetNodeName();
    ADD_FAILURE() << "no exception";
  } catch (const _com_error& error) {
    EXPECT_EQ(E_POINTER, error.Error());
  }
  XmlDocumentPtr noDocument;
  EXPECT_THROW(noDocument->Load(L"whatever.xml"), _com_error);
}

TEST_F(XmlTest, NodesOutliveTheirDocumentObject) {
  XmlNodePtr root = LoadRoot(Fixture("navigation.xml"));
  ASSERT_TRUE(root);
  // The list and the root are all that hold on to the first tree from here on, because the
  // document object is about to be given another one.
  XmlNodeListPtr plugins = root->GetElementsByTagName(L"plugin");

  // Loading another file into the same object leaves the nodes of the first tree intact.
  ASSERT_TRUE(m_document->Load(Wide(Fixture("wellformed.xml"))));
  EXPECT_EQ("plugin", Narrow(m_document->GetDocumentElement()->GetNodeName()));
  EXPECT_EQ("p:plugins", Narrow(root->GetNodeName()));

  // So does releasing the object, and a failed load.
  ASSERT_FALSE(m_document->Load(Wide(Fixture("malformed.xml"))));
  // The object now goes completely, right after a load that failed. The reads below go to nodes of
  // the first tree and succeed only if those nodes keep the tree alive themselves.
  m_document.Release();
  EXPECT_EQ((std::vector<std::string>{"A", "C", "D", "E"}), Ids(plugins));
  EXPECT_EQ("yes", Attribute(root, "forceloading"));
}

// ---------------------------------------------------------------------------------------------
// Threads and apartments.

TEST(XmlApartment, CreationNeedsAnApartment) {
  // A fresh thread starts without an apartment, so the result does not depend on what other tests
  // did on the main thread. A fatal assertion inside returns from the lambda only, and the join
  // below still happens.
  std::thread thread([] {
    XmlDocumentPtr document;
    EXPECT_EQ(CO_E_NOTINITIALIZED, CreateXmlDocument(document));
    EXPECT_FALSE(document);

    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // The fixture uses the multithreaded apartment everywhere else, so this is where creation in a
    // single-threaded one is tested.
    EXPECT_EQ(S_OK, CreateXmlDocument(document));
    EXPECT_TRUE(document);
    CoUninitialize();

    // Once the thread has left its apartment creation fails again, and clears the handle.
    EXPECT_EQ(CO_E_NOTINITIALIZED, CreateXmlDocument(document));
    EXPECT_FALSE(document);
  });
  thread.join();
}

// Errors are collected per load: a parse on another thread at the same time keeps its own.
TEST(XmlThreads, ConcurrentLoadsKeepTheirOwnErrors) {
  if (TestSupport::RunningUnderWine())
    GTEST_SKIP() << "Wine's MSXML 3.0 reports a placeholder parse error (line 0) for every failure, so the "
                    "errors of the loads cannot be told apart";
  constexpr int kRounds = 100;
  // Counts the workers that have a document. It is atomic because all three threads change and
  // read it without a lock.
  std::atomic<int> ready{0};
  // Each worker writes only to the problem list passed to it, so the lists need no lock. gtest
  // assertions stay out of the threads, and the main thread judges the lists after joining.
  auto worker = [&](const char* file, long expectedLine, bool expectLoad, std::vector<std::string>& problems) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
      problems.push_back("no apartment");
      return;
    }
    XmlDocumentPtr document;
    CreateXmlDocument(document);
    ++ready;
    // Each worker spins until all have arrived, so that the loads really overlap. Otherwise the
    // first could finish before the last begins. The 3 has to match the number of threads started
    // below.
    while (ready.load() < 3) {
    }
    for (int round = 0; round < kRounds && document; ++round) {
      const bool loaded = document->Load(Wide(Fixture(file)));
      const XmlParseError error = document->GetParseError();
      // The comparison with !expectLoad covers two faults at once: an empty reason after an
      // expected failure, and a leftover reason after an expected success. The URL is checked for
      // failures only and shows whether the error belongs to this thread's file.
      if (loaded != expectLoad || error.line != expectedLine || error.reason.IsEmpty() == !expectLoad ||
          (!expectLoad && Narrow(error.url).find(file) == std::string::npos))
        problems.push_back(std::string(file) + " round " + std::to_string(round) + ": line " +
                           std::to_string(error.line) + " " + Narrow(error.reason));
    }
    // Released by hand, because the handle's destructor would run only at the end of the lambda,
    // after the thread has left its apartment.
    document.Release();
    CoUninitialize();
  };
  // Declared before the threads and read after the joins, so the references handed over stay valid
  // for as long as a worker runs.
  std::vector<std::string> first, second, third;
  // The two broken files fail on different lines, 4 and 6, and the third reports 0. An error that
  // slipped from one thread into another therefore shows up as a wrong line. std::ref is needed
  // because std::thread copies its arguments.
  std::thread a(worker, "malformed.xml", 4, false, std::ref(first));
  std::thread b(worker, "malformed-line6.xml", 6, false, std::ref(second));
  // Refused on Windows for its entity file, before parsing (no line).
  std::thread c(worker, "entity-local.xml", 0, TestSupport::XmlReadsExternalFilesBesideTheDocument(), std::ref(third));
  a.join();
  b.join();
  c.join();
  // The message is evaluated only when the check fails, that is when the list has an entry, so
  // front is never called on an empty list.
  EXPECT_TRUE(first.empty()) << first.front();
  EXPECT_TRUE(second.empty()) << second.front();
  EXPECT_TRUE(third.empty()) << third.front();
}

}  // namespace
