#pragma once
// What Console.cpp, the portable part of the terminal, needs from the system: writing to the
// standard streams and knowing whether they are a terminal (posix/ and win32/ implement these,
// and CInputReader). The line editor is portable and is fed bytes by the system's reader.

#include <memory>
#include <string>

namespace ConsoleOs {

// Any thread, under the console's output lock. UTF-8 text as it is, no line break added.
void WriteOut(const std::string& text);
void WriteError(const std::string& text);
// Standard output is a terminal that understands the cursor movements of the progress bar and
// the input line; standard input is a terminal that a person types at.
bool OutputIsTerminal();
bool InputIsTerminal();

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
