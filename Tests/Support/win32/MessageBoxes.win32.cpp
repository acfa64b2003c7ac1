/*
 * Looks through the top-level windows for the first visible dialog owned by one of the given
 * processes and gathers the text of its child windows, one line each. The callbacks share their
 * state through the LPARAM; when nothing matches, box becomes null and the text is empty.
 */
#include "TestSupport/MessageBoxes.h"

namespace TestSupport {

std::wstring MessageBoxText(const std::set<DWORD>& processes, HWND& box) {
  struct Search {
    const std::set<DWORD>& processes;
    std::wstring text;
    HWND box;
  } search = {processes, {}, nullptr};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* s = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        // The system's dialog class, which its message box has.
        if (s->processes.count(owner) == 0 || std::wstring(name) != L"#32770" || !IsWindowVisible(window))
          return TRUE;
        EnumChildWindows(
            window,
            [](HWND child, LPARAM texts) -> BOOL {
              wchar_t text[2048] = {};
              DWORD_PTR copied = 0;
              // The limit of 5 seconds for each child keeps a hung program from blocking the
              // search for good.
              SendMessageTimeoutW(child, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                                  &copied);
              *reinterpret_cast<std::wstring*>(texts) += std::wstring(text) + L"\n";
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&s->text));
        s->box = window;
        // FALSE ends the enumeration, so later matches are ignored.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  box = search.box;
  return search.text;
}

}  // namespace TestSupport
