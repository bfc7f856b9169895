/*
 * Gives CObject classes run-time type information and builds the exceptions on top of it. A class
 * record points to its base record, so a kind test walks up that chain; a separate table, filled
 * by AFX_CLASSINIT constructors, finds records by name. The dynamic down-cast and the choice of
 * exception text both rely on the chain walk.
 */
#include <cstring>
#include <new>

#include "afxwin.h"

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass) return TRUE;
    return FALSE;
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

namespace {
struct ClassList {
    CRuntimeClass* items[512];
    int count = 0;
};
// The table is built on first use, so a registration during static initialisation finds it ready
// whichever source file runs first.
ClassList& Classes() {
    static ClassList list;
    return list;
}
}  // namespace

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) {
    ClassList& l = Classes();
    // Once 512 classes are held, further ones are left out: FromName cannot find them, but kind
    // tests still work because they need no table.
    if (l.count < int(sizeof(l.items) / sizeof(l.items[0]))) l.items[l.count++] = pNewClass;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
    if (!lpszClassName) return nullptr;
    ClassList& l = Classes();
    for (int i = 0; i < l.count; ++i)
        if (std::strcmp(l.items[i]->m_lpszClassName, lpszClassName) == 0) return l.items[i];
    return nullptr;
}

CObject* AFXAPI AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject) {
    return pObject && pObject->IsKindOf(pClass) ? pObject : nullptr;
}
// Nothing is checked here, so the caller must already know the type; use AfxDynamicDownCast to
// test it.
CObject* AFXAPI AfxStaticDownCast(CRuntimeClass*, CObject* pObject) { return pObject; }

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)

void CException::Delete() {
    if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    const wchar_t* text = L"An unsupported operation was attempted.";
    if (IsKindOf(RUNTIME_CLASS(CMemoryException))) text = L"Out of memory.";
    else if (IsKindOf(RUNTIME_CLASS(CInvalidArgException))) text = L"Encountered an improper argument.";
    // lstrcpynW counts the terminator in its limit, so a buffer of 10 receives at most 9
    // characters of text.
    if (lpszError && nMaxError) lstrcpynW(lpszError, text, int(nMaxError));
    return TRUE;
}

int CException::ReportError(UINT nType, UINT) {
    wchar_t text[256];
    GetErrorMessage(text, 256);
    return AfxMessageBox(text, nType);
}

// Exceptions are thrown as heap pointers; the handler releases them through Delete, which respects
// m_bAutoDelete.
void AFXAPI AfxThrowUserException() { throw new CUserException; }
void AFXAPI AfxThrowMemoryException() { throw new CMemoryException; }
void AFXAPI AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException; }
