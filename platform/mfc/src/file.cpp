// CFile, CStdioFile, CFileFind and the file exception.
#include "afxfile.h"

#include <vector>

#include "state.h"

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)
IMPLEMENT_DYNAMIC(CFileFind, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {
// Splits after whichever separator comes last, so mixed slashes work: "a\b/c.txt" gives "c.txt".
// With no separator both searches return -1, and Mid(0) returns the whole string.
CString NameOf(const CString& path) {
    int a = path.ReverseFind(L'\\'), b = path.ReverseFind(L'/');
    return path.Mid((a > b ? a : b) + 1);
}
CString TitleOf(const CString& name) {
    int dot = name.ReverseFind(L'.');
    // A dot at index 0 doesn't count as an extension, so ".rc" stays whole, while "a.tar.gz"
    // becomes "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}
// Callers may pass a null exception pointer when they only want the BOOL result, so null is
// ignored here.
void SetError(CFileException* e, int cause, LONG err, LPCTSTR name) {
    if (!e) return;
    e->m_cause = cause;
    e->m_lOsError = err;
    e->m_strFileName = name ? name : L"";
}

CString FullPath(LPCTSTR name) {
    wchar_t buf[MAX_PATH * 2];
    DWORD n = ::GetFullPathNameW(name, MAX_PATH * 2, buf, nullptr);
    // GetFullPathNameW returns 0 on failure and the required size when the buffer is too small.
    // Both cases fall back to the name as given.
    return n && n < MAX_PATH * 2 ? CString(buf) : CString(name);
}
}  // namespace

// ---- exceptions ----

int PASCAL CFileException::OsErrorToException(LONG lOsError) {
    // Several system codes share one cause, so the mapping can't be reversed; the raw code is kept
    // beside it in m_lOsError. Codes not listed become genericException.
    switch (lOsError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case ERROR_CURRENT_DIRECTORY: return removeCurrentDir;
    case ERROR_CANNOT_MAKE: return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT: return hardIO;
    default: return genericException;
    }
}

// Turns a GetLastError value into a thrown exception. Zero returns normally, so control can come
// back to the caller.
void PASCAL CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName) {
    if (lOsError != 0) AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName) {
    // Thrown by pointer, as MFC handlers expect; whoever catches it has to dispose of it with
    // Delete().
    throw new CFileException(cause, lOsError, lpszFileName);
}

BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext) *pnHelpContext = 0;
    if (!lpszError || !nMaxError) return FALSE;
    CString text;
    wchar_t* sys = nullptr;
    // Only positive codes are looked up in the system table. CFile::Write reports a short write
    // with -1, which therefore gets the fallback text with the cause number.
    if (m_lOsError > 0 &&
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, DWORD(m_lOsError), 0, reinterpret_cast<LPWSTR>(&sys), 0, nullptr) &&
        sys) {
        text = sys;
        ::LocalFree(sys);
        // System messages end in a line break, which would spoil text shown in a message box.
        text.TrimRight(L"\r\n ");
    } else {
        text.Format(L"A file error occurred (cause %d).", m_cause);
    }
    if (!m_strFileName.IsEmpty()) text = m_strFileName + L": " + text;
    // Copies at most nMaxError - 1 characters plus the terminator, so a long message is cut short
    // and the method still returns TRUE.
    lstrcpynW(lpszError, text, int(nMaxError));
    return TRUE;
}

// ---- CFile ----

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
    // Open reports failure through a local exception object, whose fields are then copied into the
    // heap one that is thrown.
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e)) AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile() {
    // Uses Abort instead of Close because Close can throw, which a destructor must not do. A
    // handle with m_bCloseOnDelete cleared is left open for its owner.
    if (m_hFile != INVALID_HANDLE_VALUE && m_bCloseOnDelete) Abort();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // Reopening drops the current handle first, ignoring any close error. If the new open then
    // fails, the object stays closed but keeps its previous m_strFileName.
    if (m_hFile != INVALID_HANDLE_VALUE) Abort();
    DWORD access = 0;
    // The access mode is a value held in the two low bits, not a set of independent flags, so it
    // has to be compared as a whole.
    switch (nOpenFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default:
        SetError(pError, CFileException::genericException, ERROR_INVALID_PARAMETER, lpszFileName);
        return FALSE;
    }
    DWORD share = 0;
    // The flags say what others are denied, whereas Win32 wants what they are allowed. Denying
    // write thus becomes FILE_SHARE_READ, and denying read becomes FILE_SHARE_WRITE.
    switch (nOpenFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;  // exclusive (also the old compatibility mode)
    }
    DWORD create = OPEN_EXISTING;
    // modeNoTruncate matters only together with modeCreate: the pair opens an existing file with
    // its contents kept, or makes a new one. modeCreate alone empties an existing file.
    if (nOpenFlags & modeCreate) create = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    DWORD attrs = FILE_ATTRIBUTE_NORMAL;
    if (nOpenFlags & osNoBuffer) attrs |= FILE_FLAG_NO_BUFFERING;
    if (nOpenFlags & osWriteThrough) attrs |= FILE_FLAG_WRITE_THROUGH;
    if (nOpenFlags & osRandomAccess) attrs |= FILE_FLAG_RANDOM_ACCESS;
    if (nOpenFlags & osSequentialScan) attrs |= FILE_FLAG_SEQUENTIAL_SCAN;
    // The handle can be inherited by child processes unless modeNoInherit is given. The null
    // descriptor means default security.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};
    HANDLE h = ::CreateFileW(lpszFileName, access, share, &sa, create, attrs, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Read the error code before any other call can overwrite it.
        LONG err = LONG(::GetLastError());
        SetError(pError, CFileException::OsErrorToException(err), err, lpszFileName);
        return FALSE;
    }
    m_hFile = h;
    // Stored as a full path so that later lookups by name still work if the current directory
    // changes.
    m_strFileName = FullPath(lpszFileName);
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

void CFile::Close() {
    HANDLE h = m_hFile;
    // State is reset before CloseHandle, so the object already counts as closed if the call fails
    // and throws. The name is kept for the error report and for GetStatus.
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
    if (h != INVALID_HANDLE_VALUE && !::CloseHandle(h)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
}

// Closes like Close but discards any error, which lets the destructor and Open call it without
// risking an exception.
void CFile::Abort() {
    if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bCloseOnDelete = FALSE;
}

// May return fewer bytes than asked for; at the end of a disk file it returns 0 without throwing.
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (nCount == 0) return 0;
    DWORD got = 0;
    if (!::ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
    return UINT(got);
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (nCount == 0) return;
    DWORD put = 0;
    if (!::WriteFile(m_hFile, lpBuf, nCount, &put, nullptr)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
    // WriteFile can succeed yet write only part of the data. That is treated as a full disk, with
    // -1 because there is no system error code to pass on.
    if (put < nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    LARGE_INTEGER off, pos;
    off.QuadPart = lOff;
    // Any origin other than begin or current is taken as the end of the file.
    DWORD method = nFrom == begin ? FILE_BEGIN : nFrom == current ? FILE_CURRENT : FILE_END;
    if (!::SetFilePointerEx(m_hFile, off, &pos, method)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
    return ULONGLONG(pos.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
    // Moving by zero from the current position changes nothing but reports where the pointer is.
    LARGE_INTEGER zero = {}, pos;
    if (!::SetFilePointerEx(m_hFile, zero, &pos, FILE_CURRENT)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
    return ULONGLONG(pos.QuadPart);
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(m_hFile, &size)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
    return ULONGLONG(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved there and then put
    // back, clamped to the new length. From position 100, a new length of 40 leaves it at 40, and
    // a length of 200 returns it to 100.
    ULONGLONG pos = GetPosition();
    Seek(LONGLONG(dwNewLen), begin);
    if (!::SetEndOfFile(m_hFile)) CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
    Seek(LONGLONG(pos < dwNewLen ? pos : dwNewLen), begin);
}

void CFile::Flush() {
    if (m_hFile != INVALID_HANDLE_VALUE && !::FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(LONG(::GetLastError()), m_strFileName);
}

CString CFile::GetFileName() const { return NameOf(m_strFileName); }
CString CFile::GetFileTitle() const { return TitleOf(NameOf(m_strFileName)); }

// Queries by stored path, not by handle, so it also works after Close, and describes whatever file
// has that name now.
BOOL CFile::GetStatus(CFileStatus& rStatus) const {
    if (m_strFileName.IsEmpty()) return FALSE;
    return GetStatus(m_strFileName, rStatus);
}

BOOL PASCAL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
    // Cleared first, so a failed query leaves default values and not those of an earlier file.
    rStatus = CFileStatus();
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!lpszFileName || !::GetFileAttributesExW(lpszFileName, GetFileExInfoStandard, &d)) return FALSE;
    lstrcpynW(rStatus.m_szFullName, FullPath(lpszFileName), MAX_PATH);
    // Keeps only the low eight attribute bits; higher ones, such as the compressed flag, are
    // dropped.
    rStatus.m_attribute = BYTE(d.dwFileAttributes);
    // The size arrives in two 32-bit halves. The high half is widened before the shift: high 1 and
    // low 5 give 4294967301.
    rStatus.m_size = (ULONGLONG(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    // File systems that don't record a time can report values CTime can't hold; these become a
    // default CTime.
    auto toTime = [](const FILETIME& ft) { return CTime::IsValidFILETIME(ft) ? CTime(ft) : CTime(); };
    rStatus.m_ctime = toTime(d.ftCreationTime);
    rStatus.m_atime = toTime(d.ftLastAccessTime);
    rStatus.m_mtime = toTime(d.ftLastWriteTime);
    return TRUE;
}

void PASCAL CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
    if (!::MoveFileW(lpszOldName, lpszNewName)) CFileException::ThrowOsError(LONG(::GetLastError()), lpszOldName);
}

void PASCAL CFile::Remove(LPCTSTR lpszFileName) {
    if (!::DeleteFileW(lpszFileName)) CFileException::ThrowOsError(LONG(::GetLastError()), lpszFileName);
}

// ---- CStdioFile ----

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    // Text left over from an earlier file must not leak into this one, and its encoding has to be
    // detected afresh.
    m_buf.clear();
    m_bufPos = 0;
    m_wide = false;
    m_checkedBom = false;
    m_text = !(nOpenFlags & typeBinary);
    // The text and binary flags matter only to this class, so they are removed before the base
    // class sees them.
    return CFile::Open(lpszFileName, nOpenFlags & ~UINT(typeText | typeBinary), pError);
}

void CStdioFile::Close() {
    m_buf.clear();
    m_bufPos = 0;
    CFile::Close();
}

// Drops the bytes already consumed and appends up to 4096 more, keeping unread ones in front.
// Returns false only at end of file, since read errors throw. It calls CFile::Read directly
// because this class's own Read would take bytes from m_buf again.
bool CStdioFile::FillBuffer() {
    if (m_bufPos > 0) {
        m_buf.erase(0, m_bufPos);
        m_bufPos = 0;
    }
    char chunk[4096];
    UINT n = CFile::Read(chunk, sizeof(chunk));
    if (n == 0) return false;
    m_buf.append(chunk, n);
    return true;
}

BOOL CStdioFile::ReadString(CString& rString) {
    rString.Empty();
    // The first ReadString after Open looks for the bytes FF FE, the UTF-16 little-endian mark. If
    // found, they are skipped and m_wide switches both reading and writing to two-byte units;
    // otherwise the bytes stay in the buffer as text.
    if (!m_checkedBom) {
        m_checkedBom = true;
        while (m_buf.size() - m_bufPos < 2 && FillBuffer()) {
        }
        if (m_buf.size() - m_bufPos >= 2 && BYTE(m_buf[m_bufPos]) == 0xFF && BYTE(m_buf[m_bufPos + 1]) == 0xFE) {
            m_wide = true;
            m_bufPos += 2;
        }
    }
    size_t unit = m_wide ? 2 : 1;
    std::string line;
    // Tells an empty line from the end of the file: "\n" yields an empty string and TRUE, and the
    // next call returns FALSE. A last line without a newline is still returned.
    bool any = false;
    for (;;) {
        if (m_buf.size() - m_bufPos < unit && !FillBuffer()) break;
        // A refill may deliver just one byte of a two-byte character, so the size is checked again
        // before indexing.
        if (m_buf.size() - m_bufPos < unit) continue;
        any = true;
        bool nl = m_wide ? (m_buf[m_bufPos] == '\n' && m_buf[m_bufPos + 1] == 0) : m_buf[m_bufPos] == '\n';
        if (nl) {
            m_bufPos += unit;
            break;
        }
        line.append(m_buf, m_bufPos, unit);
        m_bufPos += unit;
    }
    if (!any) return FALSE;
    if (m_wide) {
        // The newline was not stored, so only the carriage return of a CR LF pair needs removing,
        // here as the two bytes 0D 00.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == 0) line.resize(line.size() - 2);
        rString = CString(reinterpret_cast<const wchar_t*>(line.data()), int(line.size() / 2));
    } else {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first call only measures. The length is explicit, so no terminator is counted; the
        // extra element keeps the vector non-empty when the line is blank.
        int n = ::MultiByteToWideChar(CP_ACP, 0, line.data(), int(line.size()), nullptr, 0);
        std::vector<wchar_t> w(size_t(n) + 1);
        ::MultiByteToWideChar(CP_ACP, 0, line.data(), int(line.size()), w.data(), n);
        rString = CString(w.data(), n);
    }
    return TRUE;
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
    if (!lpsz) AfxThrowInvalidArgException();
    // The file pointer sits past the buffered bytes. With 4096 read and 10 consumed, it moves back
    // 4086 so the text lands at 10. CFile::Seek is needed because this class's Seek would subtract
    // the read-ahead a second time.
    if (m_bufPos < m_buf.size()) CFile::Seek(-LONGLONG(m_buf.size() - m_bufPos), current);  // undo read-ahead
    m_buf.clear();
    m_bufPos = 0;
    std::wstring text;
    for (const wchar_t* p = lpsz; *p; ++p) {
        if (*p == L'\n' && m_text) text += L'\r';
        text += *p;
    }
    if (m_wide) {
        CFile::Write(text.data(), UINT(text.size() * 2));
        return;
    }
    // Measures first, then converts with an explicit length, so no terminating zero reaches the
    // file.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), &bytes[0], n, nullptr, nullptr);
    CFile::Write(bytes.data(), UINT(bytes.size()));
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
    // Serves buffered bytes first, then reads the rest from the file. For 10 bytes with 4
    // buffered, it copies 4 and asks the file for 6.
    UINT fromBuf = UINT(m_buf.size() - m_bufPos < nCount ? m_buf.size() - m_bufPos : nCount);
    memcpy(lpBuf, m_buf.data() + m_bufPos, fromBuf);
    m_bufPos += fromBuf;
    return fromBuf + (nCount > fromBuf ? CFile::Read(static_cast<char*>(lpBuf) + fromBuf, nCount - fromBuf) : 0);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
    // A relative move counts from the caller's position, not the file pointer. With 4096 read and
    // 10 consumed, an offset of 5 becomes -4081 and lands at 15.
    if (nFrom == current) lOff -= LONGLONG(m_buf.size() - m_bufPos);
    m_buf.clear();
    m_bufPos = 0;
    return CFile::Seek(lOff, nFrom);
}

// Subtracts the unread bytes, so the result is the caller's logical position.
ULONGLONG CStdioFile::GetPosition() const { return CFile::GetPosition() - (m_buf.size() - m_bufPos); }

// ---- CFileFind ----

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD) {
    Close();
    CString pattern = pstrName ? pstrName : L"*.*";
    // The first match goes into m_next, not m_found, so the getters have nothing to report until
    // FindNextFile is called.
    m_hFind = ::FindFirstFileW(pattern, &m_next);
    if (m_hFind == INVALID_HANDLE_VALUE) return FALSE;
    m_hasNext = true;
    CString full = FullPath(pattern);
    int a = full.ReverseFind(L'\\'), b = full.ReverseFind(L'/');
    int cut = a > b ? a : b;
    // The separator is left off: "C:\dir\*.txt" gives "C:\dir" and "C:\*.txt" gives "C:".
    // GetFilePath puts it back.
    m_strRoot = cut >= 0 ? full.Left(cut) : CString();
    return TRUE;
}

// Works one entry ahead: the waiting entry becomes current and the next is fetched. The result
// says whether another follows, so FALSE on the last match still leaves valid data. With files a
// and b, the calls return TRUE for a and FALSE for b; callers must use the entry before testing
// the result.
BOOL CFileFind::FindNextFile() {
    if (!m_hasNext) return FALSE;
    m_found = m_next;
    m_pFound = true;
    m_hasNext = ::FindNextFileW(m_hFind, &m_next) != FALSE;
    return m_hasNext;
}

void CFileFind::Close() {
    if (m_hFind != INVALID_HANDLE_VALUE) ::FindClose(m_hFind);
    m_hFind = INVALID_HANDLE_VALUE;
    // Clearing m_pFound makes the getters treat the old m_found data as absent.
    m_hasNext = m_pFound = false;
    m_strRoot.Empty();
}

CString CFileFind::GetFileName() const { return m_pFound ? CString(m_found.cFileName) : CString(); }

CString CFileFind::GetFilePath() const {
    if (!m_pFound) return CString();
    CString root = m_strRoot;
    if (!root.IsEmpty() && root[root.GetLength() - 1] != L'\\') root += L'\\';
    return root + m_found.cFileName;
}

CString CFileFind::GetFileTitle() const { return TitleOf(GetFileName()); }

ULONGLONG CFileFind::GetLength() const {
    return m_pFound ? (ULONGLONG(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow : 0;
}

BOOL CFileFind::GetLastWriteTime(FILETIME* pTimeStamp) const {
    if (!m_pFound || !pTimeStamp) return FALSE;
    *pTimeStamp = m_found.ftLastWriteTime;
    return TRUE;
}

BOOL CFileFind::GetLastWriteTime(CTime& refTime) const {
    if (!m_pFound || !CTime::IsValidFILETIME(m_found.ftLastWriteTime)) return FALSE;
    refTime = CTime(m_found.ftLastWriteTime);
    return TRUE;
}

BOOL CFileFind::GetCreationTime(CTime& refTime) const {
    if (!m_pFound || !CTime::IsValidFILETIME(m_found.ftCreationTime)) return FALSE;
    refTime = CTime(m_found.ftCreationTime);
    return TRUE;
}

BOOL CFileFind::IsDots() const {
    // Directory searches can list "." and ".."; recursive callers need to skip them or they would
    // loop.
    return m_pFound && (!wcscmp(m_found.cFileName, L".") || !wcscmp(m_found.cFileName, L".."));
}
