/*
 * Wraps the Win32 synchronisation objects behind a common Lock and Unlock. Mutex, event and
 * semaphore create a kernel handle in their constructors, and the base class waits on it and
 * closes it; the critical section works on its own in-process structure instead. CSingleLock holds
 * a pointer to one such object, which must outlive it, and remembers whether it has acquired it.
 */
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)
IMPLEMENT_DYNAMIC(CMutex, CSyncObject)
IMPLEMENT_DYNAMIC(CEvent, CSyncObject)
IMPLEMENT_DYNAMIC(CSemaphore, CSyncObject)

CSyncObject::~CSyncObject() {
    if (m_hObject) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD dwTimeout) {
    DWORD r = WaitForSingleObject(m_hObject, dwTimeout);
    // An abandoned mutex has still been acquired, its last owner having ended without releasing
    // it, so it counts as success. A timeout or failed wait gives FALSE.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_sect); }
CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }
BOOL CCriticalSection::Lock() {
    EnterCriticalSection(&m_sect);
    return TRUE;
}
BOOL CCriticalSection::Lock(DWORD dwTimeout) {
    if (dwTimeout == INFINITE) return Lock();
    // A critical section has no timed wait: poll.
    DWORD start = GetTickCount();
    for (;;) {
        if (TryEnterCriticalSection(&m_sect)) return TRUE;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. A timeout of 0 makes exactly one attempt.
        if (GetTickCount() - start >= dwTimeout) return FALSE;
        Sleep(1);
    }
}
BOOL CCriticalSection::Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
}

CMutex::CMutex(BOOL bInitiallyOwn, LPCWSTR lpszName, LPSECURITY_ATTRIBUTES lpsa) : CSyncObject(lpszName) {
    // If the name already exists, the existing mutex is opened and bInitiallyOwn has no effect.
    m_hObject = CreateMutexW(lpsa, bInitiallyOwn, lpszName);
    if (!m_hObject) AfxThrowMemoryException();
}
BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CEvent::CEvent(BOOL bInitiallyOwn, BOOL bManualReset, LPCWSTR lpszName, LPSECURITY_ATTRIBUTES lpsa)
    : CSyncObject(lpszName) {
    // For an event, bInitiallyOwn sets the starting state: TRUE creates it signalled. The API
    // takes the two flags in the opposite order.
    m_hObject = CreateEventW(lpsa, bManualReset, bInitiallyOwn, lpszName);
    if (!m_hObject) AfxThrowMemoryException();
}
BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }

CSemaphore::CSemaphore(LONG lInitialCount, LONG lMaxCount, LPCWSTR pstrName, LPSECURITY_ATTRIBUTES lpsa)
    : CSyncObject(pstrName) {
    m_hObject = CreateSemaphoreW(lpsa, lInitialCount, lMaxCount, pstrName);
    if (!m_hObject) AfxThrowMemoryException();
}
BOOL CSemaphore::Unlock(LONG lCount, LPLONG lprevCount) { return ReleaseSemaphore(m_hObject, lCount, lprevCount); }

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject) {
    if (!pObject) AfxThrowInvalidArgException();
    if (bInitialLock) Lock();
}

BOOL CSingleLock::Lock(DWORD dwTimeOut) {
    // A repeated Lock does not acquire again, so a single Unlock always balances it.
    if (m_bAcquired) return TRUE;
    m_bAcquired = m_pObject->Lock(dwTimeOut);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
    // A failed release keeps the flag set and returns FALSE; with nothing held the call simply
    // returns TRUE.
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG lCount, LPLONG lPrevCount) {
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock(lCount, lPrevCount);
    return !m_bAcquired;
}
