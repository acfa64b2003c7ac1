#include "IsolatedProbe.h"

#include "ErrorState.h"
#include "ErrorTexts.h"
#include "FrameworkModule.h"
#include "ProbeWire.h"

#include "Platform/Module.h"
#include "Platform/Resources.h"

#include <string>
#include <vector>

namespace {

// The child's start-up (loading the framework and its satellite) is not a library's probe: it
// gets this long, or the probe's own limit if that is longer.
constexpr DWORD kStartLimit = 30000;

// The current directory's full path.
CString CurrentFolder() {
  CFileStatus status;
  return CFile::GetStatus(L".", status) ? CString(status.m_szFullName) : CString();
}

// The library as the texts name it: its full path.
CString FullName(const CString& name) {
  CFileStatus status;
  return CFile::GetStatus(name, status) ? CString(status.m_szFullName) : name;
}

}  // namespace

IsolatedProbe::IsolatedProbe(DWORD timeLimit) : mnTimeLimit(timeLimit), msProgram(ProgramPath()) {}

// A child still there is ended with it.
IsolatedProbe::~IsolatedProbe() = default;

CString IsolatedProbe::ProgramPath() {
  const CString library = ModuleFile(FrameworkModuleHandle());
  const int slash = library.ReverseFind(Platform::kPathSeparator);
  if (slash < 0)
    return CString();
  return library.Left(slash + 1) + L"PluginProbe" + Platform::kProgramSuffix;
}

bool IsolatedProbe::Start() {
  if (mpChild)
    return true;
  if (msProgram.IsEmpty())
    return false;
  auto child = std::make_unique<CChildProcess>();
  if (!child->Start({}, msProgram, true))
    return false;
  // The child reads the framework's texts from the host's satellite, in the host's language.
  const CString satellite =
      ErrorState::mhSatResHandle != nullptr ? ModuleFile(ErrorState::mhSatResHandle) : CString();
  const std::string language = std::to_string(static_cast<unsigned>(GetThreadUILanguage()));
  std::string line;
  ProbeWire::Fields fields;
  if (!child->WriteLine(ProbeWire::Join({"S", ProbeWire::Field(satellite), language})) ||
      child->ReadLine(line, mnTimeLimit > kStartLimit ? mnTimeLimit : kStartLimit) != CChildProcess::LINE ||
      !ProbeWire::Split(line, fields) || fields.size() != 1 || fields[0] != "H") {
    child->Kill();
    child->Wait();
    return false;
  }
  mpChild = std::move(child);
  return true;
}

void IsolatedProbe::Drop() {
  if (!mpChild)
    return;
  mpChild->Kill();
  mpChild->Wait();
  mpChild.reset();
}

PluginLoader::Probed IsolatedProbe::Fail(const CString& text) {
  ErrorState::msLastError = text;
  return {};
}

PluginLoader::Probed IsolatedProbe::Run(const CString& id, const std::list<CString>& names) {
  ProbeWire::Fields request = {"P", ProbeWire::Field(CurrentFolder()), ProbeWire::Field(id)};
  for (const CString& name : names)
    request.push_back(ProbeWire::Field(name));
  const std::string line = ProbeWire::Join(request);
  // A child left over from the last plug-in may have gone since; a new one gets the request.
  bool sent = Start() && mpChild->WriteLine(line);
  if (!sent) {
    Drop();
    sent = Start() && mpChild->WriteLine(line);
  }
  CString current = names.empty() ? CString() : names.front();
  if (!sent) {
    Drop();
    DoNotKeep();
    return Fail(LoadErrorText(TEXT_PROBENOTSTARTED, msProgram, FullName(current)));
  }
  for (;;) {
    std::string answer;
    const CChildProcess::Read read = mpChild->ReadLine(answer, mnTimeLimit);
    if (read == CChildProcess::TIMEOUT) {
      Drop();
      DoNotKeep();
      return Fail(LoadErrorText(TEXT_PROBETIMEDOUT, FullName(current),
                                         static_cast<int>((mnTimeLimit + 999) / 1000)));
    }
    if (read == CChildProcess::CLOSED) {
      const CChildProcess::End end = mpChild->Wait();
      mpChild.reset();
      if (!end.signaled)
        return Fail(LoadErrorText(TEXT_PROBEENDED, FullName(current), end.code));
      char how[96];
      DescribeCrash(end.code, how, sizeof how);
      return Fail(LoadErrorText(TEXT_PROBECRASHED, FullName(current), CString::FromUtf8(how)));
    }
    ProbeWire::Fields fields;
    if (!ProbeWire::Split(answer, fields) || fields.empty())
      break;
    if (fields[0] == "L" && fields.size() == 2) {
      current = ProbeWire::Text(fields[1]);
      continue;
    }
    if (fields[0] != "R")
      break;
    fields.erase(fields.begin());
    PluginLoader::Probed probed;
    CString reason;
    if (!ProbeWire::ParseProbed(fields, id, probed, reason))
      break;
    if (probed.record == nullptr)
      ErrorState::msLastError = reason;
    // The verdict as the child wrote it is the one to keep.
    Keep(std::move(fields));
    return probed;
  }
  Drop();
  DoNotKeep();
  return Fail(LoadErrorText(TEXT_PROBEGARBLED, FullName(current)));
}
