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

#include <cwchar>
#include <list>
#include <string>
#include <vector>

namespace {

bool Send(const std::vector<CString>& fields) { return CChildProcess::WriteToParent(ProbeWire::Join(fields)); }

bool Receive(std::vector<CString>& fields) {
  std::string line;
  return CChildProcess::ReadFromParent(line) && ProbeWire::Split(line, fields);
}

// 1.
bool SetUp() {
  std::vector<CString> fields;
  if (!Receive(fields) || fields.size() != 3 || fields[0] != L"S")
    return false;
  if (!fields[1].IsEmpty())
    ErrorState::mhSatResHandle = LoadLibraryW(fields[1]);
  const unsigned long language = std::wcstoul(fields[2].GetString(), nullptr, 10);
  if (language != 0 && language <= 0xFFFF)
    SetThreadUILanguage(static_cast<LANGID>(language));
  return Send({L"H"});
}

// 2.
bool ProbeOne(const std::vector<CString>& request) {
  SetCurrentDirectoryW(request[1]);
  const CString& id = request[2];
  const std::list<CString> names(request.begin() + 3, request.end());
  ErrorState::msLastError = CString();
  bool told = true;
  const PluginLoader::Probed probed =
      PluginLoader::ProbeLibraries(id, names, [&](const CString& name) { told = told && Send({L"L", name}); });
  const CString reason = probed.record == nullptr ? CString(ErrorState::msLastError) : CString();
  std::vector<CString> answer = {L"R"};
  const std::vector<CString> result = ProbeWire::FormatProbed(probed, reason);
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
  std::vector<CString> request;
  while (status == 0 && Receive(request)) {
    if (request.size() < 4 || request[0] != L"P") {
      status = 2;
    } else if (!ProbeOne(request)) {
      break;  // the manager has gone
    }
  }
  if (SUCCEEDED(com))
    CoUninitialize();
  return status;
}
