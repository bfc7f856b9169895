// Ready-made collections: arrays of strings, pointers, DWORDs, UINTs, bytes and
// objects; lists of pointers, objects and strings; string and pointer maps.
#pragma once
#include "afxtempl.h"

// Array of CString.
class CStringArray : public CArray<CString, LPCWSTR> {
public:
    INT_PTR Add(LPCWSTR s) { return CArray::Add(s); }
    INT_PTR Add(const CString& s) { return CArray::Add(s.GetString()); }
};
// Array of void*.
class CPtrArray : public CArray<void*, void*> {};
// Array of CObject*.
class CObArray : public CArray<CObject*, CObject*> {};
// Array of DWORD.
class CDWordArray : public CArray<DWORD, DWORD> {};
// Array of UINT.
class CUIntArray : public CArray<UINT, UINT> {};
// Array of WORD.
class CWordArray : public CArray<WORD, WORD> {};
// Array of BYTE.
class CByteArray : public CArray<BYTE, BYTE> {};

// List of void*.
class CPtrList : public CList<void*, void*> {
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
// List of CObject*.
class CObList : public CList<CObject*, CObject*> {
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
};
// List of CString.
class CStringList : public CList<CString, LPCWSTR> {
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    using CList::AddHead;
    using CList::AddTail;
    POSITION AddHead(const CString& s) { return CList::AddHead(s.GetString()); }
    POSITION AddTail(const CString& s) { return CList::AddTail(s.GetString()); }
};

// CString -> void*.
class CMapStringToPtr : public CMap<CString, LPCWSTR, void*, void*> {};
// CString -> CObject*.
class CMapStringToOb : public CMap<CString, LPCWSTR, CObject*, CObject*> {};
// CString -> CString.
class CMapStringToString : public CMap<CString, LPCWSTR, CString, LPCWSTR> {};
// void* -> void*.
class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {};
// void* -> WORD.
class CMapPtrToWord : public CMap<void*, void*, WORD, WORD> {};
// WORD -> void*.
class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {};
// WORD -> CObject*.
class CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*> {};
