#pragma once
// What Console.cpp and ConsoleInput.cpp, the portable part of the terminal, need from the
// system: writing to the standard streams, knowing whether they are a terminal, and the reading
// half of CInputReader (posix/ and win32/ implement these). The line editor is portable and is
// fed bytes by the system's reader.

#include "Console.h"

#include <memory>
#include <string>
#include <thread>

namespace ConsoleOs {

// Any thread, under the console's output lock. UTF-8 text as it is, no line break added.
void WriteOut(const std::string& text);
void WriteError(const std::string& text);
// Standard output is a terminal that understands the cursor movements of the progress bar and
// the input line; standard input is a terminal that a person types at.
bool OutputIsTerminal();
bool InputIsTerminal();
// Lines read as they come end in CR LF (the system's text files and pipes): the CR is dropped.
bool LinesEndInCarriageReturn();

}  // namespace ConsoleOs

// Line editing on the terminal, for the reading thread: bytes in (UTF-8, and the terminal's
// escape sequences for arrows, Home, End and Delete), whole lines out, the input line that
// Console::ShowInputLine drew redrawn after each key.
class CLineEditor {
public:
  enum Result { NOTHING, LINE, END };

  CLineEditor();
  ~CLineEditor();
  CLineEditor(const CLineEditor&) = delete;
  CLineEditor& operator=(const CLineEditor&) = delete;

  // LINE: line holds what was typed; END: Ctrl-D on an empty line.
  Result Feed(unsigned char c, std::string& line);

private:
  struct Editor;
  std::unique_ptr<Editor> mpEditor;
};

// One run of the input reader, from Start to Stop. CInputReader::Start (ConsoleInput.cpp) fills
// the portable members and calls the system's steps in the order they are declared here; the
// system's own members are in Os.
struct CInputReader::State {
  HWND target = nullptr;
  Mode mode = KEYS;
  bool editing = false;
  CLineEditor editor;
  std::string line;  // LINES without editing: what came so far
  std::thread thread;
  struct Os;
  std::unique_ptr<Os> os;

  State();
  ~State();

  // The system's steps of Start, on the main thread. What reading needs before it begins (the
  // wake-up pipe, the stop event); false when it cannot be had.
  bool Open();
  // Standard input is a terminal, switched now to single keys without echo (Ctrl-C still
  // interrupts); Stop switches it back.
  bool TakeKeys();
  // Ctrl-C reaches target as WM_HOST_INTERRUPT while the reader runs.
  void CatchInterrupt();
  // The reading thread: forwards input until Stop.
  void Read();

  // Portable, reading thread. Bytes of input as the mode takes them (keys, edited lines, lines
  // as they come) to target; false once the input has ended (Ctrl-D on an empty edited line,
  // WM_HOST_ENDOFINPUT posted).
  bool Feed(const char* bytes, std::size_t count);
  // Standard input has ended: a last line without its break still counts.
  void EndOfInput();
  void PostLine(const std::string& text);
};
