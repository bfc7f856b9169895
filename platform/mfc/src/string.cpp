/*
 * Implements a wide string over a std::wstring, adding resource loading, printf-style formatting,
 * tokenizing and code-page conversion. Slicing clamps its positions, searches answer -1 for no
 * match, and the indexed accessors throw on a bad index. Code that writes straight into the text
 * calls GetBuffer first and ReleaseBuffer afterwards, since the latter settles the final length.
 * The two converter classes at the end fill buffers of their own and do not touch CString.
 */
#include <cstdarg>
#include <cwchar>

#include "afxwin.h"

namespace {
// Only these six characters count as blank for the parameterless trims; a no-break space, for
// example, stays.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }
size_t Len(LPCWSTR p) { return p ? wcslen(p) : 0; }
}  // namespace

CString::CString(LPCWSTR psz) {
    // A pointer whose value fits in 16 bits is a resource id made by MAKEINTRESOURCE, not an
    // address, so it must be loaded and never dereferenced.
    if (psz && IS_INTRESOURCE(psz)) LoadString(UINT(ULONG_PTR(psz)));
    else if (psz) m_str = psz;
}

CString::CString(LPCSTR psz) { *this = psz; }

CString::CString(LPCWSTR pch, int nLength) {
    if (pch && nLength > 0) m_str.assign(pch, size_t(nLength));
}

CString::CString(WCHAR ch, int nRepeat) {
    if (nRepeat > 0) m_str.assign(size_t(nRepeat), ch);
}

CString& CString::operator=(LPCWSTR psz) {
    if (psz && IS_INTRESOURCE(psz)) {
        LoadString(UINT(ULONG_PTR(psz)));
    } else if (!psz) {
        // Null assigns the empty string rather than failing.
        m_str.clear();
    } else if (psz >= m_str.data() && psz <= m_str.data() + m_str.size()) {
        // The source lies inside our own buffer, so it is copied to a temporary before that buffer
        // is overwritten.
        m_str = std::wstring(psz);  // assigning a part of itself
    } else {
        m_str = psz;
    }
    return *this;
}

CString& CString::operator=(LPCSTR psz) {
    m_str.clear();
    if (!psz || !*psz) return *this;
    // Length -1 makes the count include the terminator: "abc" gives n = 4. The buffer is sized for
    // all 4 and then cut to 3, and n of 1 or less leaves the string empty.
    int n = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
    if (n <= 1) return *this;
    m_str.resize(size_t(n));
    MultiByteToWideChar(CP_ACP, 0, psz, -1, &m_str[0], n);
    m_str.resize(size_t(n - 1));
    return *this;
}

CString& CString::operator=(WCHAR ch) {
    m_str.assign(1, ch);
    return *this;
}

WCHAR CString::GetAt(int i) const {
    if (i < 0 || i >= GetLength()) AfxThrowInvalidArgException();
    return m_str[size_t(i)];
}

void CString::SetAt(int i, WCHAR ch) {
    if (i < 0 || i >= GetLength()) AfxThrowInvalidArgException();
    m_str[size_t(i)] = ch;
}

int CString::Compare(LPCWSTR psz) const { return wcscmp(m_str.c_str(), psz ? psz : L""); }

int CString::CompareNoCase(LPCWSTR psz) const {
    // Ordinal comparison ignores the user's locale, so the order is the same on every machine;
    // Collate is the one that follows language rules.
    int r = CompareStringOrdinal(m_str.c_str(), -1, psz ? psz : L"", -1, TRUE);
    return r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
}

int CString::Collate(LPCWSTR psz) const {
    int r = CompareStringW(LOCALE_USER_DEFAULT, 0, m_str.c_str(), -1, psz ? psz : L"", -1);
    // The API reports less, equal and greater as 1, 2 and 3; subtracting CSTR_EQUAL turns them
    // into -1, 0 and 1.
    return r - CSTR_EQUAL;
}

int CString::CollateNoCase(LPCWSTR psz) const {
    int r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, m_str.c_str(), -1, psz ? psz : L"", -1);
    return r - CSTR_EQUAL;
}

// The full length is deliberately too large a count for nFirst above 0; the two-argument form cuts
// it to what remains.
CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength()); }

CString CString::Mid(int nFirst, int nCount) const {
    if (nFirst < 0) nFirst = 0;
    if (nCount < 0) nCount = 0;
    int len = GetLength();
    if (nFirst > len) nFirst = len;
    // Comparing with len - nFirst avoids the overflow that nFirst + nCount could cause. On
    // "hello", Mid(3, 10) has 2 characters left and returns "lo".
    if (nCount > len - nFirst) nCount = len - nFirst;
    return CString(m_str.substr(size_t(nFirst), size_t(nCount)));
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const {
    if (nCount < 0) nCount = 0;
    int len = GetLength();
    if (nCount > len) nCount = len;
    return Mid(len - nCount, nCount);
}

CString CString::SpanIncluding(LPCWSTR pszCharSet) const {
    // If every character belongs to the set the result is npos, and substr then returns the whole
    // string. A null set matches nothing and yields an empty string.
    size_t n = m_str.find_first_not_of(pszCharSet ? pszCharSet : L"");
    return CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(LPCWSTR pszCharSet) const {
    // A null or empty set excludes nothing, so the whole string comes back.
    size_t n = pszCharSet && *pszCharSet ? m_str.find_first_of(pszCharSet) : std::wstring::npos;
    return CString(m_str.substr(0, n));
}

CString& CString::MakeUpper() {
    if (!m_str.empty()) CharUpperBuffW(&m_str[0], DWORD(m_str.size()));
    return *this;
}

CString& CString::MakeLower() {
    if (!m_str.empty()) CharLowerBuffW(&m_str[0], DWORD(m_str.size()));
    return *this;
}

CString& CString::MakeReverse() {
    std::wstring r(m_str.rbegin(), m_str.rend());
    m_str.swap(r);
    return *this;
}

int CString::Find(WCHAR ch, int nStart) const {
    if (nStart < 0 || nStart >= GetLength()) return -1;
    size_t p = m_str.find(ch, size_t(nStart));
    return p == std::wstring::npos ? -1 : int(p);
}

int CString::Find(LPCWSTR pszSub, int nStart) const {
    // Unlike the character search, a start equal to the length is accepted, so an empty pszSub can
    // still match at the very end.
    if (!pszSub || nStart < 0 || nStart > GetLength()) return -1;
    size_t p = m_str.find(pszSub, size_t(nStart));
    return p == std::wstring::npos ? -1 : int(p);
}

int CString::ReverseFind(WCHAR ch) const {
    size_t p = m_str.rfind(ch);
    return p == std::wstring::npos ? -1 : int(p);
}

int CString::FindOneOf(LPCWSTR pszCharSet) const {
    if (!pszCharSet || !*pszCharSet) return -1;
    size_t p = m_str.find_first_of(pszCharSet);
    return p == std::wstring::npos ? -1 : int(p);
}

int CString::Replace(WCHAR chOld, WCHAR chNew) {
    int n = 0;
    for (wchar_t& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

// Builds the result in a second string and searches only the original, so inserted text is never
// matched again: replacing "a" by "aa" ends. Matches do not overlap; in "aaa", replacing "aa" by
// "b" gives "ba" and returns 1. A null pszNew deletes the matches.
int CString::Replace(LPCWSTR pszOld, LPCWSTR pszNew) {
    size_t oldLen = Len(pszOld);
    if (oldLen == 0) return 0;
    std::wstring repl = pszNew ? pszNew : L"";
    std::wstring out;
    int n = 0;
    size_t pos = 0;
    for (;;) {
        size_t hit = m_str.find(pszOld, pos, oldLen);
        if (hit == std::wstring::npos) break;
        out.append(m_str, pos, hit - pos);
        out += repl;
        pos = hit + oldLen;
        ++n;
    }
    // Without a hit the string is left untouched; otherwise the text after the last match still
    // has to be added.
    if (n) {
        out.append(m_str, pos, std::wstring::npos);
        m_str.swap(out);
    }
    return n;
}

int CString::Remove(WCHAR ch) {
    size_t before = m_str.size();
    std::wstring out;
    out.reserve(before);
    for (wchar_t c : m_str)
        if (c != ch) out += c;
    m_str.swap(out);
    return int(before - m_str.size());
}

int CString::Insert(int nIndex, WCHAR ch) {
    if (nIndex < 0) nIndex = 0;
    if (nIndex > GetLength()) nIndex = GetLength();
    m_str.insert(size_t(nIndex), 1, ch);
    return GetLength();
}

int CString::Insert(int nIndex, LPCWSTR psz) {
    if (nIndex < 0) nIndex = 0;
    if (nIndex > GetLength()) nIndex = GetLength();
    // The temporary copy keeps the inserted text intact even where psz points into this string.
    if (psz) m_str.insert(size_t(nIndex), std::wstring(psz));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    if (nIndex < 0) nIndex = 0;
    // erase limits the count itself: Delete(3, 10) on "hello" removes 2 characters and returns 3.
    // An index at or past the end removes nothing.
    if (nCount > 0 && nIndex < GetLength()) m_str.erase(size_t(nIndex), size_t(nCount));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_str.size() && IsSpace(m_str[i])) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_str.size();
    while (n > 0 && IsSpace(m_str[n - 1])) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimLeft(WCHAR ch) {
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == ch) ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight(WCHAR ch) {
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == ch) --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimLeft(LPCWSTR pszTargets) {
    if (!pszTargets || !*pszTargets) return *this;
    size_t i = m_str.find_first_not_of(pszTargets);
    m_str.erase(0, i == std::wstring::npos ? m_str.size() : i);
    return *this;
}

CString& CString::TrimRight(LPCWSTR pszTargets) {
    if (!pszTargets || !*pszTargets) return *this;
    size_t i = m_str.find_last_not_of(pszTargets);
    // i is the last character to keep, so the new length is i + 1; if all characters are targets,
    // nothing remains.
    m_str.resize(i == std::wstring::npos ? 0 : i + 1);
    return *this;
}

// Cutting the tail first leaves fewer characters for TrimLeft to shift.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(LPCWSTR pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

// Returns the next token and moves iStart past it; the caller loops until iStart is -1, because an
// empty result alone is not the signal. With "a,b" and ",", start 0 yields "a" and sets 2, start 2
// yields "b" and sets 3, and start 3 sets -1. Runs of delimiters are skipped, so no empty tokens
// appear between them.
CString CString::Tokenize(LPCWSTR pszTokens, int& iStart) const {
    if (iStart < 0 || iStart >= GetLength()) {
        iStart = -1;
        return CString();
    }
    if (!pszTokens || !*pszTokens) {
        CString rest = Mid(iStart);
        iStart = GetLength();
        return rest;
    }
    size_t from = m_str.find_first_not_of(pszTokens, size_t(iStart));
    if (from == std::wstring::npos) {
        iStart = -1;
        return CString();
    }
    size_t to = m_str.find_first_of(pszTokens, from);
    if (to == std::wstring::npos) to = m_str.size();
    // Steps over one delimiter if there is one; at the end of the text iStart becomes the length,
    // which the next call turns into -1.
    iStart = int(to) + (to < m_str.size() ? 1 : 0);
    return CString(m_str.substr(from, to - from));
}

void CString::Append(LPCWSTR psz, int nLength) {
    if (psz && nLength > 0) m_str.append(psz, size_t(nLength));
}

void CString::FormatV(LPCWSTR pszFormat, va_list args) {
    m_str.clear();
    AppendFormatV(pszFormat, args);
}

void CString::AppendFormatV(LPCWSTR pszFormat, va_list args) {
    if (!pszFormat) AfxThrowInvalidArgException();
    va_list probe;
    // Measuring consumes a va_list, so it works on a copy and leaves args fresh for the real
    // formatting.
    va_copy(probe, args);
    int n = _vscwprintf(pszFormat, probe);
    va_end(probe);
    if (n < 0) AfxThrowInvalidArgException();
    if (n == 0) return;
    size_t old = m_str.size();
    // The extra place is for the terminator that _vsnwprintf writes. With 3 old characters and n =
    // 2 the string grows to 6, and the last resize drops it to 5.
    m_str.resize(old + size_t(n) + 1);
    _vsnwprintf(&m_str[old], size_t(n) + 1, pszFormat, args);
    m_str.resize(old + size_t(n));
}

void CString::FormatRaw(LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatMessage(LPCWSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    LPWSTR buf = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own block in buf, hence the cast
    // of buf's address. That block must be released with LocalFree once copied.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, pszFormat, 0, 0,
                               reinterpret_cast<LPWSTR>(&buf), 0, &args);
    va_end(args);
    if (n == 0 || !buf) AfxThrowMemoryException();
    m_str.assign(buf, n);
    LocalFree(buf);
}

BOOL CString::LoadString(UINT nID) { return LoadString(AfxGetResourceHandle(), nID); }

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID) {
    const wchar_t* p = nullptr;
    // A buffer size of 0 makes LoadStringW return a pointer to the resource text itself. That text
    // need not be null-terminated, so the copy below relies on the returned length.
    int n = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p) {
        m_str.clear();
        return FALSE;
    }
    m_str.assign(p, size_t(n));
    return TRUE;
}

// Grows the text to the requested size but never shrinks it, so the present contents stay
// readable. The pointer holds until the string is next changed, and ReleaseBuffer must follow to
// set the true length.
LPWSTR CString::GetBuffer(int nMinBufLength) {
    if (nMinBufLength < 0) AfxThrowInvalidArgException();
    size_t cur = m_str.size();
    if (size_t(nMinBufLength) > cur) m_str.resize(size_t(nMinBufLength));
    m_nBuffer = int(m_str.size());
    return &m_str[0];
}

LPWSTR CString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0) AfxThrowInvalidArgException();
    m_str.resize(size_t(nNewLength));
    m_nBuffer = nNewLength;
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength) {
    size_t cap = m_str.size();
    size_t n;
    // A negative length means the caller wrote a terminated text, so the first null ends it. After
    // GetBuffer(5), writing "xyz" with its terminator leaves length 3.
    if (nNewLength < 0) {
        n = 0;
        while (n < cap && m_str[n] != L'\0') ++n;
    } else {
        // A given length is limited to the size of the buffer that was lent out.
        n = size_t(nNewLength) < cap ? size_t(nNewLength) : cap;
    }
    m_str.resize(n);
    m_nBuffer = -1;
}

void CString::Truncate(int nNewLength) {
    if (nNewLength < 0 || nNewLength > GetLength()) AfxThrowInvalidArgException();
    m_str.resize(size_t(nNewLength));
}

BSTR CString::AllocSysString() const { return SysAllocStringLen(m_str.data(), UINT(m_str.size())); }

std::string CString::ToMultiByte(UINT codePage) const {
    if (m_str.empty()) return std::string();
    // The explicit length keeps embedded nulls in the conversion and leaves no terminator to
    // remove.
    int n = WideCharToMultiByte(codePage, 0, m_str.data(), int(m_str.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(codePage, 0, m_str.data(), int(m_str.size()), &out[0], n, nullptr, nullptr);
    return out;
}

CW2A::CW2A(LPCWSTR psz, UINT codePage) {
    if (!psz || !*psz) return;
    // Here the input is read up to its null and n counts the terminator, so n of 1 or less means
    // there is nothing to keep.
    int n = WideCharToMultiByte(codePage, 0, psz, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return;
    m_buf.resize(size_t(n));
    WideCharToMultiByte(codePage, 0, psz, -1, &m_buf[0], n, nullptr, nullptr);
    m_buf.resize(size_t(n - 1));
}

CA2W::CA2W(LPCSTR psz, UINT codePage) {
    if (!psz || !*psz) return;
    int n = MultiByteToWideChar(codePage, 0, psz, -1, nullptr, 0);
    if (n <= 1) return;
    m_buf.resize(size_t(n));
    MultiByteToWideChar(codePage, 0, psz, -1, &m_buf[0], n);
    m_buf.resize(size_t(n - 1));
}
