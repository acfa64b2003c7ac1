// The portable part of the input reader: the steps of Start, and what the reading thread posts.
// The system's reading is in posix/ and win32/ ConsoleInput.cpp (ConsoleOs.h).

#include "Console.h"
#include "ConsoleOs.h"

#include "Platform/Messages.h"

CInputReader::CInputReader() = default;

CInputReader::~CInputReader() { Stop(); }

bool CInputReader::IsEditing() const { return mpState && mpState->editing; }

bool CInputReader::Start(HWND target, Mode mode, const CString& prompt) {
  if (mpState)
    return false;
  auto state = std::make_unique<State>();
  state->target = target;
  state->mode = mode;
  if (!state->Open())
    return false;
  // Single keys, or lines edited here: either way the terminal gives keys as they are typed.
  // Without a terminal to edit on, lines are taken as they come.
  const bool editable = mode == LINES && Console::IsInteractive();
  const bool keys = (mode == KEYS || editable) && state->TakeKeys();
  state->editing = editable && keys;
  if (state->editing)
    Console::ShowInputLine(prompt);
  state->CatchInterrupt();
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->Read(); });
  mpState = std::move(state);
  return true;
}

void CInputReader::State::PostLine(const std::string& text) {
  CString* copy = new CString(CString::FromUtf8(text));
  if (!PostMessageW(target, WM_HOST_LINE, 0, reinterpret_cast<LPARAM>(copy)))
    delete copy;
}
