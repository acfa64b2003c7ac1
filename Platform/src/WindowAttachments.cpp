// The attachment table. A window destroyed by its maker keeps its entry until its object lets go
// (Detach or its destructor): the object is never told, and FromHandle asks IsWindow first.

#include "WindowAttachments.h"

#include <mutex>
#include <unordered_map>

namespace Platform::Detail {
namespace {

struct AttachmentTable {
  std::mutex lock;
  std::unordered_map<HWND, CWnd*> objects;
};

AttachmentTable& Table() {
  static auto* table = new AttachmentTable;  // objects may be destroyed during static destruction
  return *table;
}

}  // namespace

bool AddAttachment(HWND hwnd, CWnd& wnd) {
  AttachmentTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (!table.objects.emplace(hwnd, &wnd).second) return false;
  wnd.m_hWnd = hwnd;
  return true;
}

CWnd* FindAttachment(HWND hwnd) {
  AttachmentTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(hwnd);
  return it != table.objects.end() ? it->second : nullptr;
}

bool IsAttached(const CWnd& wnd) {
  return wnd.m_hWnd != nullptr && FindAttachment(wnd.m_hWnd) == &wnd;
}

HWND RemoveAttachment(CWnd& wnd) {
  AttachmentTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  const HWND hwnd = wnd.m_hWnd;
  auto it = hwnd != nullptr ? table.objects.find(hwnd) : table.objects.end();
  if (it == table.objects.end() || it->second != &wnd) return nullptr;
  table.objects.erase(it);
  wnd.m_hWnd = nullptr;
  return hwnd;
}

}  // namespace Platform::Detail
