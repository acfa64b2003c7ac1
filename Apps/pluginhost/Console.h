#pragma once
// The terminal of pluginhost: lines printed from any thread without tearing the progress bar,
// the progress bar itself, and standard input read on a thread of its own and handed to a window
// as posted messages (keys, lines, Ctrl-C, end of input).

#include "Platform/String.h"
#include "Platform/Types.h"

#include <memory>

namespace Console {

// Any thread. A line to standard output (UTF-8); an active progress bar is redrawn below it.
// Lines hold text from outside (ids, names, file names, reasons): what could move the cursor,
// break the line or reorder it is shown escaped (VisibleText.h), so one line stays one line.
void Print(const CString& line);
// Any thread. A line to standard error, escaped the same way.
void PrintError(const CString& line);
// Any thread. pluginhost's own words, several lines at once: printed as they are, so never with
// text from outside in them.
void PrintOwn(const CString& text);
// Any thread. pluginhost's own text as it is, without a line break of its own (a prompt, the
// help, JSON, which escapes its strings itself).
void Prompt(const CString& text);
// Main thread. Shows done of total as a bar on a terminal, as a line every quarter otherwise;
// the bar ends with its last step.
void ShowProgress(int done, int total);
// Main thread. Ends a bar that is still drawn.
void EndProgress();
bool IsTerminal();
// Standard input and output are both a terminal: a person types at a prompt.
bool IsInteractive();
// Any thread. The prompt's input line below everything printed, drawn again after each line
// (the input reader edits it); and its end.
void ShowInputLine(const CString& prompt);
void HideInputLine();

}  // namespace Console

// Messages that the input reader posts to its window.
enum : UINT {
  WM_HOST_KEY = WM_APP + 1,  // wParam: the character typed
  WM_HOST_LINE,               // lParam: a CString* the receiver deletes
  WM_HOST_INTERRUPT,          // Ctrl-C
  WM_HOST_ENDOFINPUT,         // standard input has ended
  WM_HOST_NOTICE,             // lParam: a CString* line to print, which the receiver deletes
};

class CInputReader {
public:
  enum Mode { KEYS, LINES };

  CInputReader();
  ~CInputReader();  // stops reading
  CInputReader(const CInputReader&) = delete;
  CInputReader& operator=(const CInputReader&) = delete;

  // Starts reading standard input for target, which must outlive Stop. In KEYS mode a terminal
  // is switched to single keys without echo for the time of reading. In LINES mode at a
  // terminal (IsInteractive) the line is edited with prompt shown below what is printed;
  // otherwise lines are taken as they come and the caller shows its prompts. Ctrl-C is caught
  // only while the reader runs. Main thread.
  bool Start(HWND target, Mode mode, const CString& prompt = CString());
  // The line is edited at the terminal (and the prompt shown) by the reader.
  bool IsEditing() const;
  // Ends the reading thread and restores the terminal. Main thread.
  void Stop();

private:
  struct State;
  std::unique_ptr<State> mpState;
};
