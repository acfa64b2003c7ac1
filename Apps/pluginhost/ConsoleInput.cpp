// The portable part of the input reader: the steps of Start, and what the reading thread makes
// of the bytes it read.
// The system's reading is in posix/ConsoleInput.posix.cpp and win32/ConsoleInput.win32.cpp (ConsoleOs.h).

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

bool CInputReader::State::Feed(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (editing) {
      std::string typed;
      const CLineEditor::Result result = editor.Feed(static_cast<unsigned char>(c), typed);
      if (result == CLineEditor::LINE) {
        PostLine(typed);
      } else if (result == CLineEditor::END) {
        PostMessageW(target, WM_HOST_ENDOFINPUT, 0, 0);
        return false;
      }
    } else if (mode == KEYS) {
      PostMessageW(target, WM_HOST_KEY, static_cast<unsigned char>(c), 0);
    } else if (c == '\n') {
      if (!line.empty() && line.back() == '\r' && ConsoleOs::LinesEndInCarriageReturn())
        line.pop_back();
      PostLine(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return true;
}

void CInputReader::State::EndOfInput() {
  if (mode == LINES && !line.empty())
    PostLine(line);
  line.clear();
  PostMessageW(target, WM_HOST_ENDOFINPUT, 0, 0);
}

void CInputReader::State::PostLine(const std::string& text) {
  CString* copy = new CString(CString::FromUtf8(text));
  if (!PostMessageW(target, WM_HOST_LINE, 0, reinterpret_cast<LPARAM>(copy)))
    delete copy;
}
