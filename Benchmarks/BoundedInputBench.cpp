// The worst documents the XML loader admits, each at one of its limits: how long one takes to
// load and to walk as discovery reads it (every element, each attribute looked up by name). The
// figure to meet: each well under 50 ms.

#include "TestSupport/TempFolder.h"

#include "Platform/Com.h"
#include "Platform/String.h"
#include "Platform/Xml.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& part, long long times) {
  std::string text;
  for (long long i = 0; i < times; ++i)
    text += part;
  return text;
}

// 256 attributes with two-letter names, as many elements of them as 256 KiB of attributes hold.
std::string MostAttributes() {
  std::string element = "<dll";
  for (int i = 0; i < 256; ++i)
    element += std::string(" ") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26) + "=\"\"";
  element += "/>";
  return "<plugin>" + Repeat(element, (256 * 1024) / (256 * 5)) + "</plugin>";
}

struct WorstCase {
  const char* name;
  std::function<std::string()> content;
};

const WorstCase kCases[] = {
    // 32768 elements whose attributes take the 256 KiB.
    {"MostElements", [] { return "<plugin>" + Repeat("<dll a=\"\" b=\"\"/>", 32767) + "</plugin>"; }},
    {"MostAttributes", MostAttributes},
    // The largest file, all of it text.
    {"LargestText", [] { return "<plugin id=\"P\">" + std::string(16 * 1024 * 1024 - 32, 'v') + "</plugin>"; }},
    // Entity references adding 16 Mi characters.
    {"LargestExpansion",
     [] {
       return "<!DOCTYPE plugin [<!ELEMENT plugin (#PCDATA)><!ATTLIST plugin id CDATA #IMPLIED><!ENTITY a \"" +
              std::string(1024, 'x') + "\"><!ENTITY b \"" + Repeat("&a;", 1024) + "\">]><plugin id=\"P\">" +
              Repeat("&b;", 16) + "</plugin>";
     }},
    {"DeepestNesting", [] { return Repeat("<plugin id=\"P\">", 256) + Repeat("</plugin>", 256); }},
};

const TestSupport::TempFolder& Folder() {
  static const TestSupport::TempFolder folder("boundedinput");
  return folder;
}

void BM_JudgeWorstAdmitted(benchmark::State& state) {
  const WorstCase& c = kCases[state.range(0)];
  state.SetLabel(c.name);
  const std::string path = Folder().String() + "/" + c.name + ".xml";
  std::ofstream(path, std::ios::binary) << c.content();
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    state.SkipWithError("no apartment");
    return;
  }
  const CString file = CString::FromUtf8(path);
  for (auto _ : state) {
    XmlDocumentPtr document;
    if (FAILED(CreateXmlDocument(document)) || !document->Load(file)) {
      state.SkipWithError("the worst admitted document was refused");
      break;
    }
    XmlNodeListPtr all = document->GetDocumentElement()->GetElementsByTagName(L"*");
    for (long i = 0; i < all->GetLength(); ++i) {
      XmlNodePtr element = all->GetItem(i);
      benchmark::DoNotOptimize(element->GetAttributeNode(L"id"));
      benchmark::DoNotOptimize(element->GetAttributeNode(L"name"));
    }
  }
  CoUninitialize();
}

}  // namespace

BENCHMARK(BM_JudgeWorstAdmitted)->DenseRange(0, sizeof kCases / sizeof kCases[0] - 1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
