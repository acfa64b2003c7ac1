// The terminal of pluginhost: what is the same on every system (the live lines and their
// drawing, the line editor). ConsoleOs.h says what each system gives.

#include "Console.h"

#include "ConsoleOs.h"
#include "VisibleText.h"

#include "Platform/Messages.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// The terminal's bottom lines are live: the progress bar, and below it the input line of a
// prompt that edits on the terminal. Printed lines go above them, and they are drawn again.
std::mutex gOutputLock;
bool gBarShown = false;   // under gOutputLock
int gBarDone = 0;
int gBarTotal = 0;
int gLastQuarter = -1;
bool gInputShown = false;  // under gOutputLock
std::string gPrompt;
std::wstring gTyped;
std::size_t gCursor = 0;  // in gTyped

std::string Bar(int done, int total) {
  const int width = 30;
  const int filled = total > 0 ? done * width / total : 0;
  std::string bar = "  [";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '.');
  bar += "] " + std::to_string(done) + "/" + std::to_string(total);
  return bar;
}

// Under gOutputLock. The input line with the cursor where the user edits.
std::string InputLine() {
  std::string text = "\r\033[K" + gPrompt + CString(gTyped.c_str()).ToUtf8();
  if (gCursor < gTyped.size())
    text += "\033[" + std::to_string(gTyped.size() - gCursor) + "D";
  return text;
}
// Under gOutputLock: leaves the cursor at the start of the first live line, all of them blank.
void ClearBar() {
  std::string text;
  if (gInputShown)
    text += "\r\033[K";
  if (gBarShown)
    text += gInputShown ? "\033[A\r\033[K" : "\r\033[K";
  if (!text.empty())
    ConsoleOs::WriteOut(text);
}
void RedrawBar() {
  std::string text;
  if (gBarShown)
    text += Bar(gBarDone, gBarTotal) + (gInputShown ? "\n" : "");
  if (gInputShown)
    text += InputLine();
  if (!text.empty())
    ConsoleOs::WriteOut(text);
}

}  // namespace

namespace Console {

bool IsTerminal() { return ConsoleOs::OutputIsTerminal(); }

void PrintOwn(const CString& text) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  ConsoleOs::WriteOut(text.ToUtf8() + "\n");
  RedrawBar();
}

void Print(const CString& line) { PrintOwn(VisibleText(line)); }

void PrintError(const CString& line) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  ConsoleOs::WriteError(VisibleText(line).ToUtf8() + "\n");
  RedrawBar();
}

void Prompt(const CString& text) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ConsoleOs::WriteOut(text.ToUtf8());
}

bool IsInteractive() { return ConsoleOs::InputIsTerminal() && ConsoleOs::OutputIsTerminal(); }

void ShowProgress(int done, int total) {
  if (total <= 0)
    return;
  if (done > total)
    done = total;
  std::lock_guard<std::mutex> guard(gOutputLock);
  if (IsTerminal()) {
    ClearBar();
    // A count that starts anew leaves the old bar as a line of its own.
    if (gBarShown && done < gBarDone)
      ConsoleOs::WriteOut(Bar(gBarDone, gBarTotal) + "\n");
    gBarShown = true;
    gBarDone = done;
    gBarTotal = total;
    if (done == total) {
      ConsoleOs::WriteOut(Bar(done, total) + "\n");
      gBarShown = false;
    }
    RedrawBar();
    return;
  }
  const int quarter = done * 4 / total;
  if (quarter != gLastQuarter && (quarter > gLastQuarter || done <= 1)) {
    gLastQuarter = quarter;
    ConsoleOs::WriteOut(Bar(done, total) + "\n");
  }
  if (done == total)
    gLastQuarter = -1;
}

void ShowInputLine(const CString& prompt) {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  gPrompt = prompt.ToUtf8();
  gTyped.clear();
  gCursor = 0;
  gInputShown = true;
  RedrawBar();
}

void HideInputLine() {
  std::lock_guard<std::mutex> guard(gOutputLock);
  ClearBar();
  gInputShown = false;
  RedrawBar();
}

void EndProgress() {
  std::lock_guard<std::mutex> guard(gOutputLock);
  if (gBarShown) {
    ClearBar();
    ConsoleOs::WriteOut(Bar(gBarDone, gBarTotal) + "\n");
    gBarShown = false;
    RedrawBar();
  }
  gLastQuarter = -1;
}

}  // namespace Console

// Keys as at a shell prompt: arrows, Home/End, Backspace/Delete,
// up and down through the earlier lines, Ctrl-A/E/B/F/K/U/W, Ctrl-D (ends the input on an empty
// line).
struct CLineEditor::Editor {
  using Result = CLineEditor::Result;

  Result Feed(unsigned char c, std::string& line) {
    if (mEscape != 0)
      return Escape(c);
    if (mUtf8Left > 0) {
      if ((c & 0xC0) == 0x80) {
        mUtf8 += static_cast<char>(c);
        if (--mUtf8Left == 0)
          InsertUtf8();
        return NOTHING;
      }
      mUtf8Left = 0;  // a broken sequence is dropped
      mUtf8.clear();
    }
    if (c >= 0x80) {
      const int left = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
      if (left > 0) {
        mUtf8.assign(1, static_cast<char>(c));
        mUtf8Left = left;
      }
      return NOTHING;
    }
    switch (c) {
      case '\n':
      case '\r': return Commit(line);
      case 0x1B: mEscape = 1; mParameters.clear(); return NOTHING;
      case 0x7F:
      case 0x08: Edit([] { if (gCursor > 0) gTyped.erase(--gCursor, 1); }); return NOTHING;
      case 0x01: Edit([] { gCursor = 0; }); return NOTHING;                  // Ctrl-A
      case 0x05: Edit([] { gCursor = gTyped.size(); }); return NOTHING;      // Ctrl-E
      case 0x02: Edit([] { if (gCursor > 0) --gCursor; }); return NOTHING;   // Ctrl-B
      case 0x06: Edit([] { if (gCursor < gTyped.size()) ++gCursor; }); return NOTHING;  // Ctrl-F
      case 0x0B: Edit([] { gTyped.erase(gCursor); }); return NOTHING;        // Ctrl-K
      case 0x15: Edit([] { gTyped.erase(0, gCursor); gCursor = 0; }); return NOTHING;  // Ctrl-U
      case 0x17: Edit([] {                                                   // Ctrl-W
        std::size_t start = gCursor;
        while (start > 0 && gTyped[start - 1] == L' ') --start;
        while (start > 0 && gTyped[start - 1] != L' ') --start;
        gTyped.erase(start, gCursor - start);
        gCursor = start;
      });
        return NOTHING;
      case 0x10: History(-1); return NOTHING;  // Ctrl-P
      case 0x0E: History(+1); return NOTHING;  // Ctrl-N
      case 0x0C: Edit([] {}); return NOTHING;  // Ctrl-L: draw again
      case 0x04: {                             // Ctrl-D
        std::lock_guard<std::mutex> guard(gOutputLock);
        if (gTyped.empty())
          return END;
        if (gCursor < gTyped.size())
          gTyped.erase(gCursor, 1);
        ConsoleOs::WriteOut(InputLine());
        return NOTHING;
      }
      default:
        if (c >= 0x20)
          Insert(static_cast<wchar_t>(c));
        return NOTHING;
    }
  }

  template <typename Change>
  void Edit(Change change) {
    std::lock_guard<std::mutex> guard(gOutputLock);
    change();
    if (gInputShown)
      ConsoleOs::WriteOut(InputLine());
  }
  void Insert(wchar_t c) {
    Edit([c] { gTyped.insert(gCursor++, 1, c); });
  }
  void InsertUtf8() {
    const CString text = CString::FromUtf8(mUtf8);
    mUtf8.clear();
    for (int i = 0; i < text.GetLength(); ++i)
      Insert(text[i]);
  }
  // ESC [ parameters final, or ESC O final.
  Result Escape(unsigned char c) {
    if (mEscape == 1) {
      mEscape = (c == '[' || c == 'O') ? 2 : 0;
      return NOTHING;
    }
    if ((c >= '0' && c <= '9') || c == ';') {
      mParameters += static_cast<char>(c);
      return NOTHING;
    }
    mEscape = 0;
    const std::string p = mParameters;
    switch (c) {
      case 'A': History(-1); break;
      case 'B': History(+1); break;
      case 'C': Edit([] { if (gCursor < gTyped.size()) ++gCursor; }); break;
      case 'D': Edit([] { if (gCursor > 0) --gCursor; }); break;
      case 'H': Edit([] { gCursor = 0; }); break;
      case 'F': Edit([] { gCursor = gTyped.size(); }); break;
      case '~':
        if (p == "1" || p == "7")
          Edit([] { gCursor = 0; });
        else if (p == "4" || p == "8")
          Edit([] { gCursor = gTyped.size(); });
        else if (p == "3")
          Edit([] { if (gCursor < gTyped.size()) gTyped.erase(gCursor, 1); });
        break;
      default: break;
    }
    return NOTHING;
  }
  void History(int step) {
    std::lock_guard<std::mutex> guard(gOutputLock);
    if (mHistory.empty())
      return;
    if (mAt == mHistory.size())
      mDraft = gTyped;  // what was being typed comes back below the newest line
    if (step < 0 && mAt > 0)
      --mAt;
    else if (step > 0 && mAt < mHistory.size())
      ++mAt;
    else
      return;
    gTyped = mAt < mHistory.size() ? mHistory[mAt] : mDraft;
    gCursor = gTyped.size();
    if (gInputShown)
      ConsoleOs::WriteOut(InputLine());
  }
  Result Commit(std::string& line) {
    std::lock_guard<std::mutex> guard(gOutputLock);
    // The line stays on the screen as typed, and a fresh prompt follows below the live lines.
    ClearBar();
    ConsoleOs::WriteOut(gPrompt + CString(gTyped.c_str()).ToUtf8() + "\n");
    line = CString(gTyped.c_str()).ToUtf8();
    if (!gTyped.empty() && (mHistory.empty() || mHistory.back() != gTyped)) {
      mHistory.push_back(gTyped);
      if (mHistory.size() > kHistoryLines)
        mHistory.erase(mHistory.begin());
    }
    mAt = mHistory.size();
    gTyped.clear();
    gCursor = 0;
    RedrawBar();
    return LINE;
  }

  static constexpr std::size_t kHistoryLines = 500;
  int mEscape = 0;
  std::string mParameters;
  std::string mUtf8;
  int mUtf8Left = 0;
  std::vector<std::wstring> mHistory;
  std::size_t mAt = 0;
  std::wstring mDraft;
};

CLineEditor::CLineEditor() : mpEditor(new Editor) {}
CLineEditor::~CLineEditor() = default;
CLineEditor::Result CLineEditor::Feed(unsigned char c, std::string& line) { return mpEditor->Feed(c, line); }
