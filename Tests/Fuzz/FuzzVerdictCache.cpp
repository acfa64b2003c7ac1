// Arbitrary bytes as the verdict cache's file: the reader takes a whole file of this framework
// or nothing, and each verdict it takes is read as a probe's result (a record with its icon, or
// a reason) or refused, never half made. What it takes reads back the same once written again.

#include "PluginMetadata.h"
#include "ProbeWire.h"
#include "VerdictCache.h"

#include "Platform/Resources.h"
#include "Platform/String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The first line a file of this framework has; the seeds begin with it.
const std::string kHeader = "PluginFrameworkProbeVerdicts\t1";

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_verdict_cache: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> verdicts;
  if (!VerdictCache::Parse(text, kHeader, verdicts)) {
    if (!verdicts.empty())
      Fail("a refused file left verdicts");
    return 0;
  }
  std::string again = kHeader + "\n";
  for (const auto& [key, line] : verdicts) {
    again += key + "\n" + line + "\n";
    ProbeWire::Fields verdict;
    if (!ProbeWire::Split(line, verdict))
      continue;
    PluginLoader::Probed probed;
    CString reason;
    if (!ProbeWire::ParseProbed(verdict, L"id", probed, reason)) {
      if (probed.record != nullptr)
        Fail("a refused verdict made a record");
      continue;
    }
    if (probed.record == nullptr)
      continue;
    // What was read is written as it was read.
    const ProbeWire::Fields written = ProbeWire::FormatProbed(probed, CString());
    PluginLoader::Probed reread;
    CString unused;
    if (!ProbeWire::ParseProbed(written, L"id", reread, unused) || reread.record == nullptr ||
        reread.record->GetName() != probed.record->GetName() ||
        reread.record->GetDLLNames() != probed.record->GetDLLNames() ||
        (reread.record->GetIcon() == nullptr) != (probed.record->GetIcon() == nullptr))
      Fail("a verdict does not read back as it was written");
    for (PluginMetadata* record : {probed.record, reread.record}) {
      if (HICON icon = record->GetIcon())
        DestroyIcon(icon);
      delete record;
    }
  }
  std::map<std::string, std::string> reread;
  if (!VerdictCache::Parse(again, kHeader, reread) || reread != verdicts)
    Fail("the verdicts do not read back as they were written");
  return 0;
}
