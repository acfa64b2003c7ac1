#pragma once
// Run-time class information: CObject is the root of the classes that carry it. A class records
// its name, size, schema, base class and (when dynamically creatable) a factory, in one static
// record defined in the module that implements the class.
//
//   // header                          // source
//   class CMyThread : public CWinThread {   IMPLEMENT_DYNCREATE(CMyThread, CWinThread)
//     DECLARE_DYNCREATE(CMyThread)         // or IMPLEMENT_SERIAL(CMyThread, CWinThread, 2)
//   };
//   pObject->IsKindOf(RUNTIME_CLASS(CWinThread));

#include "Platform/Export.h"
#include "Platform/Types.h"

class CObject;

struct PLATFORM_API CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                      // 0xFFFF for classes that are not serialisable
  CObject* (*m_pfnCreateObject)();     // null unless the class is dynamically creatable
  const CRuntimeClass* m_pBaseClass;   // null for CObject

  // A new object of the class, or null (and ERROR_INVALID_PARAMETER) when it has no factory.
  // Thread-safe.
  CObject* CreateObject() const;
  // TRUE when this class is base or a class derived from it. Thread-safe.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                    \
public:                                                \
  static const CRuntimeClass class##class_name;        \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, pfnNew)                    \
  const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name),       \
                                                       static_cast<UINT>(schema), pfnNew,     \
                                                       RUNTIME_CLASS(base_class_name)};       \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)            \
  CObject* class_name::CreateObject() { return new class_name; }    \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)       \
  CObject* class_name::CreateObject() { return new class_name; }    \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, class_name::CreateObject)

class PLATFORM_API CObject {
public:
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;

  // TRUE when the object's class is pClass or derives from it. Thread-safe.
  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;

protected:
  CObject() = default;
};
