// CString: the layer's wide, growable string with the framework's members
// (Format, Mid/Left/Right, Find, Replace, Trim, GetBuffer/ReleaseBuffer ...).
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "afxobj.h"

class CString;

namespace afx_detail {
// Arguments of Format: a CString goes in as its character pointer, everything
// else as it is (and must be something printf can take).
inline LPCWSTR FormatArg(const CString& s);
template <class T>
inline const T& FormatArg(const T& v) {
    static_assert(std::is_trivially_copyable<T>::value, "Format takes plain values and character pointers");
    return v;
}
}  // namespace afx_detail

// Wraps a std::wstring; converts implicitly to LPCTSTR like the framework's string.
class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCWSTR psz);  // MAKEINTRESOURCE(id) loads string resource id
    CString(LPCSTR psz);   // converted from the ANSI code page
    CString(LPCWSTR pch, int nLength);
    CString(WCHAR ch, int nRepeat = 1);
    CString(const std::wstring& s) : m_str(s) {}
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCWSTR psz);
    CString& operator=(LPCSTR psz);
    CString& operator=(WCHAR ch);

    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(LPCWSTR psz) { if (psz) m_str += psz; return *this; }
    CString& operator+=(WCHAR ch) { m_str += ch; return *this; }

    operator LPCWSTR() const { return m_str.c_str(); }
    operator std::wstring_view() const { return m_str; }  // for the portable helpers
    LPCWSTR GetString() const { return m_str.c_str(); }
    const std::wstring& str() const { return m_str; }

    int GetLength() const { return int(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    WCHAR GetAt(int i) const;
    WCHAR operator[](int i) const { return GetAt(i); }
    void SetAt(int i, WCHAR ch);

    int Compare(LPCWSTR psz) const;
    int CompareNoCase(LPCWSTR psz) const;
    int Collate(LPCWSTR psz) const;
    int CollateNoCase(LPCWSTR psz) const;

    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCWSTR pszCharSet) const;
    CString SpanExcluding(LPCWSTR pszCharSet) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    int Find(WCHAR ch, int nStart = 0) const;
    int Find(LPCWSTR pszSub, int nStart = 0) const;
    int ReverseFind(WCHAR ch) const;
    int FindOneOf(LPCWSTR pszCharSet) const;

    int Replace(WCHAR chOld, WCHAR chNew);
    int Replace(LPCWSTR pszOld, LPCWSTR pszNew);
    int Remove(WCHAR ch);
    int Insert(int nIndex, WCHAR ch);
    int Insert(int nIndex, LPCWSTR psz);
    int Delete(int nIndex, int nCount = 1);

    CString& Trim();
    CString& Trim(WCHAR ch);
    CString& Trim(LPCWSTR pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(WCHAR ch);
    CString& TrimLeft(LPCWSTR pszTargets);
    CString& TrimRight();
    CString& TrimRight(WCHAR ch);
    CString& TrimRight(LPCWSTR pszTargets);

    // Next token after iStart delimited by any of pszTokens; iStart becomes -1 at the end.
    CString Tokenize(LPCWSTR pszTokens, int& iStart) const;

    void Append(LPCWSTR psz) { if (psz) m_str += psz; }
    void Append(LPCWSTR psz, int nLength);
    void AppendChar(WCHAR ch) { m_str += ch; }

    template <class... A>
    void Format(LPCWSTR pszFormat, const A&... args) {
        FormatRaw(pszFormat, afx_detail::FormatArg(args)...);
    }
    template <class... A>
    void Format(UINT nFormatID, const A&... args) {
        CString fmt;
        fmt.LoadString(nFormatID);
        FormatRaw(fmt.GetString(), afx_detail::FormatArg(args)...);
    }
    template <class... A>
    void AppendFormat(LPCWSTR pszFormat, const A&... args) {
        CString s;
        s.FormatRaw(pszFormat, afx_detail::FormatArg(args)...);
        m_str += s.m_str;
    }
    void FormatV(LPCWSTR pszFormat, va_list args);
    void AppendFormatV(LPCWSTR pszFormat, va_list args);
    // %1..%9 inserts; %1!d! style types as in FormatMessage.
    void FormatMessage(LPCWSTR pszFormat, ...);

    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    // Writable buffer of at least nMinBufLength characters (plus the terminator).
    LPWSTR GetBuffer(int nMinBufLength);
    LPWSTR GetBuffer() { return GetBuffer(0); }
    LPWSTR GetBufferSetLength(int nNewLength);
    // Ends writing: the length becomes nNewLength, or the text up to its first NUL when -1.
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int nLength) { m_str.reserve(size_t(nLength < 0 ? 0 : nLength)); }
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Truncate(int nNewLength);

    BSTR AllocSysString() const;
    // ANSI text of this string in the given code page.
    std::string ToMultiByte(UINT codePage = CP_ACP) const;

private:
    void FormatRaw(LPCWSTR pszFormat, ...);
    std::wstring m_str;
    int m_nBuffer = -1;  // size handed out by GetBuffer, -1 when none
};

namespace afx_detail {
inline LPCWSTR FormatArg(const CString& s) { return s.GetString(); }
}  // namespace afx_detail

inline CString operator+(const CString& a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, LPCWSTR b) { CString r(a); r += b; return r; }
inline CString operator+(LPCWSTR a, const CString& b) { CString r(a); r += b; return r; }
inline CString operator+(const CString& a, WCHAR b) { CString r(a); r += b; return r; }
inline CString operator+(WCHAR a, const CString& b) { CString r(a); r += b; return r; }

inline bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
inline bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
inline bool operator==(LPCWSTR a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return !(a == b); }
inline bool operator!=(const CString& a, LPCWSTR b) { return !(a == b); }
inline bool operator!=(LPCWSTR a, const CString& b) { return !(a == b); }
inline bool operator<(const CString& a, const CString& b) { return a.str() < b.str(); }
inline bool operator<(const CString& a, LPCWSTR b) { return a.Compare(b) < 0; }
inline bool operator<(LPCWSTR a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return b < a; }
inline bool operator>(const CString& a, LPCWSTR b) { return a.Compare(b) > 0; }
inline bool operator>(LPCWSTR a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return !(b < a); }
inline bool operator>=(const CString& a, const CString& b) { return !(a < b); }

typedef CString CStringW;

// Text converted from wide characters into a code page, alive as long as the object.
class CW2A {
public:
    explicit CW2A(LPCWSTR psz, UINT codePage = CP_ACP);
    operator LPSTR() { return &m_buf[0]; }
    operator LPCSTR() const { return m_buf.c_str(); }

private:
    std::string m_buf;
};

// Text converted from a code page into wide characters, alive as long as the object.
class CA2W {
public:
    explicit CA2W(LPCSTR psz, UINT codePage = CP_ACP);
    operator LPWSTR() { return &m_buf[0]; }
    operator LPCWSTR() const { return m_buf.c_str(); }

private:
    std::wstring m_buf;
};
typedef CW2A CT2A;
typedef CA2W CA2T;

