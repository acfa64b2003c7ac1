// Run-time class records and message-map lookup.

#include "Platform/MessageMap.h"
#include "Platform/Object.h"

#include "Platform/Error.h"

// The root record: its null base pointer ends the walk in IsDerivedFrom, and its null create
// function makes CreateObject fail.
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

CObject* CRuntimeClass::CreateObject() const {
  if (m_pfnCreateObject == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return m_pfnCreateObject();
}

// Compares record addresses, not class names, and starts with this record, so a class counts as
// derived from itself.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  if (base == nullptr) return FALSE;
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The root of the map chain holds just the end marker and has no base map, so a look-up that
// reaches it finds nothing and stops.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr, AfxSig_end, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP_ENTRY* AfxFindMessageEntry(const AFX_MSGMAP* map, UINT message, UINT nSig) {
  if (message == 0) return nullptr;
  // Goes from the given map towards its bases, so a derived class's entry hides a base entry with
  // the same message and signature.
  for (; map != nullptr; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      // An entry with pnID has its number read through the pointer at look-up time, which allows
      // ids that are only known at run time.
      const UINT id = e->pnID ? *e->pnID : e->nMessage;
      if (e->nSig == nSig && id == message) return e;
    }
  }
  return nullptr;
}
