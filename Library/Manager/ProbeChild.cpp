#include "ProbeChild.h"

#include "ErrorState.h"
#include "PluginLoader.h"
#include "PluginMetadata.h"
#include "ProbeWire.h"

#include "Platform/Com.h"
#include "Platform/Files.h"
#include "Platform/Module.h"
#include "Platform/Process.h"
#include "Platform/Resources.h"

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

namespace {

using ProbeWire::Field;
using ProbeWire::Text;

bool Send(const ProbeWire::Fields& fields) { return CChildProcess::WriteToParent(ProbeWire::Join(fields)); }

bool Receive(ProbeWire::Fields& fields) {
  std::string line;
  return CChildProcess::ReadFromParent(line) && ProbeWire::Split(line, fields);
}

// 1.
bool SetUp() {
  ProbeWire::Fields fields;
  if (!Receive(fields) || fields.size() != 3 || fields[0] != "S")
    return false;
  if (!fields[1].empty())
    ErrorState::mhSatResHandle = LoadLibraryW(Text(fields[1]));
  const unsigned long language = std::strtoul(fields[2].c_str(), nullptr, 10);
  if (language != 0 && language <= 0xFFFF)
    SetThreadUILanguage(static_cast<LANGID>(language));
  return Send({"H"});
}

// 2.
bool ProbeOne(const ProbeWire::Fields& request) {
  SetCurrentDirectoryW(Text(request[1]));
  const CString id = Text(request[2]);
  std::list<CString> names;
  for (auto name = request.begin() + 3; name != request.end(); ++name)
    names.push_back(Text(*name));
  ErrorState::msLastError = CString();
  // The manager takes the first library for the one being probed: the others are announced.
  bool told = true;
  const PluginLoader::Probed probed = PluginLoader::ProbeLibraries(id, names, [&](const CString& name) {
    if (name != names.front())
      told = told && Send({"L", Field(name)});
  });
  const CString reason = probed.record == nullptr ? CString(ErrorState::msLastError) : CString();
  ProbeWire::Fields answer = {"R"};
  const ProbeWire::Fields result = ProbeWire::FormatProbed(probed, reason);
  answer.insert(answer.end(), result.begin(), result.end());
  if (probed.record != nullptr) {
    if (HICON icon = probed.record->GetIcon())
      DestroyIcon(icon);
    delete probed.record;
  }
  return told && Send(answer);
}

}  // namespace

int PluginFrameworkProbeMain(void) {
  if (!CChildProcess::HasParent())
    return 2;
  CChildProcess::EndWithParent();
  // Discovery runs inside COM's multithreaded apartment in the host: so do its steps here.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int status = SetUp() ? 0 : 2;
  ProbeWire::Fields request;
  while (status == 0 && Receive(request)) {
    if (request.size() < 4 || request[0] != "P") {
      status = 2;
    } else if (!ProbeOne(request)) {
      break;  // the manager has gone
    }
  }
  if (SUCCEEDED(com))
    CoUninitialize();
  return status;
}
