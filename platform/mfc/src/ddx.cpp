// Dialog data exchange and validation.
#include <cerrno>
#include <climits>
#include <cwchar>

#include "state.h"

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Finds the control and remembers it, so that a later Fail or DDV_MaxChars can act on it; a DDV
// call therefore has to come straight after the DDX call for the same control.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!h) AfxThrowNotSupportedException();  // no such control in the dialog
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND h = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return h;
}

// Ends the exchange by throwing, so it does not return. When saving, focus first goes back to the
// last prepared control, with an edit's whole text selected for retyping.
void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl) ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

namespace {
CString WindowText(HWND h) {
    CString s;
    int n = ::GetWindowTextLengthW(h);
    // The count passed includes the terminating null, hence n + 1. Fewer than n characters may be
    // copied, so ReleaseBuffer takes got rather than n.
    int got = ::GetWindowTextW(h, s.GetBuffer(n), n + 1);
    s.ReleaseBuffer(got < 0 ? 0 : got);
    return s;
}

// Sets the text only when it differs (no flicker, no needless change notification).
void SetText(HWND h, LPCWSTR text) {
    if (WindowText(h) != text) ::SetWindowTextW(h, text);
}

CString Trimmed(HWND h) {
    CString s = WindowText(h);
    s.Trim(L" \t");
    return s;
}

// Whole text as a signed number within [lo, hi].
bool ParseSigned(const CString& s, long long lo, long long hi, long long* out) {
    if (s.IsEmpty()) return false;
    const wchar_t* p = s;
    wchar_t* end = nullptr;
    errno = 0;
    long long v = wcstoll(p, &end, 10);
    // end == p means nothing was read, and a nonzero *end means text is left over, as in 12x.
    // ERANGE catches numbers beyond long long, and lo and hi those beyond the target: 70000 parses
    // but is refused for a short.
    if (end == p || *end || errno == ERANGE || v < lo || v > hi) return false;
    // wcstoll skips leading white space of any kind, while Trimmed strips only spaces and tabs; a
    // line break before the number is refused here.
    if (!(iswdigit(p[0]) || ((p[0] == L'-' || p[0] == L'+') && iswdigit(p[1])))) return false;
    *out = v;
    return true;
}

// Whole text as an unsigned number up to hi; a sign other than '+' is refused.
bool ParseUnsigned(const CString& s, unsigned long long hi, unsigned long long* out) {
    if (s.IsEmpty()) return false;
    const wchar_t* p = s;
    if (*p == L'+') ++p;
    // Needed because wcstoull accepts a minus sign and wraps, turning -1 into the largest value.
    // It also refuses +-5, where the plus has already been skipped.
    if (!iswdigit(*p)) return false;
    wchar_t* end = nullptr;
    errno = 0;
    unsigned long long v = wcstoull(p, &end, 10);
    if (*end || errno == ERANGE || v > hi) return false;
    *out = v;
    return true;
}

// Shows the prompt before Fail moves the focus, then leaves by Fail's exception; callers rely on
// it not returning.
void FailWith(CDataExchange* pDX, LPCWSTR prompt) {
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    pDX->Fail();
}

// lo and hi are the limits of T, so the T(v) cast keeps the number intact. On bad input FailWith
// throws before the assignment and value keeps its old content.
template <class T>
void TextSigned(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long v = 0;
        if (!ParseSigned(Trimmed(h), lo, hi, &v)) FailWith(pDX, AFX_IDP_PARSE_INT_TEXT);
        value = T(v);
    } else {
        CString s;
        s.Format(L"%lld", static_cast<long long>(value));
        SetText(h, s);
    }
}

template <class T>
void TextUnsigned(CDataExchange* pDX, int nIDC, T& value, unsigned long long hi, LPCWSTR prompt) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        unsigned long long v = 0;
        if (!ParseUnsigned(Trimmed(h), hi, &v)) FailWith(pDX, prompt);
        value = T(v);
    } else {
        CString s;
        s.Format(L"%llu", static_cast<unsigned long long>(value));
        SetText(h, s);
    }
}

template <class T>
void TextReal(CDataExchange* pDX, int nIDC, T& value, int digits) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CString s = Trimmed(h);
        const wchar_t* p = s;
        wchar_t* end = nullptr;
        errno = 0;
        // An empty string skips wcstod and leaves end null, so the IsEmpty test on the next line
        // has to come before *end.
        double v = s.IsEmpty() ? 0 : wcstod(p, &end);
        if (s.IsEmpty() || *end || errno == ERANGE) FailWith(pDX, AFX_IDP_PARSE_REAL_TEXT);
        value = T(v);
    } else {
        CString s;
        s.Format(L"%.*g", digits, double(value));
        SetText(h, s);
    }
}

// Replaces %1 and %2 in a prompt.
CString Prompt2(LPCWSTR text, const CString& a, const CString& b) {
    CString s(text);
    s.Replace(L"%1", a);
    s.Replace(L"%2", b);
    return s;
}

// fmt goes to a variadic Format, so it has to match T; the short and byte checks widen their
// limits to int and UINT for it.
template <class T>
void FailMinMax(CDataExchange* pDX, T minVal, T maxVal, LPCWSTR fmt, LPCWSTR prompt) {
    if (!pDX->m_bSaveAndValidate) return;  // initial values out of range are left alone
    CString a, b;
    a.Format(fmt, minVal);
    b.Format(fmt, maxVal);
    FailWith(pDX, Prompt2(prompt, a, b));
}
}  // namespace

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // The control is attached on the first exchange; later exchanges find the handle set and do
    // nothing.
    if (rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) AfxThrowNotSupportedException();  // already wrapped by another object
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = WindowText(h);
    else SetText(h, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, LPTSTR value, int nMaxLen) {
    HWND h = pDX->PrepareEditCtrl(nIDC);
    // nMaxLen counts the terminating null: a buffer of 10 holds 9 characters, which is also the
    // typing limit set on load. Zero would make that limit -1.
    if (nMaxLen <= 0) AfxThrowInvalidArgException();
    if (pDX->m_bSaveAndValidate) {
        ::GetWindowTextW(h, value, nMaxLen);
    } else {
        ::SendMessageW(h, EM_LIMITTEXT, WPARAM(nMaxLen - 1), 0);
        SetText(h, value);
    }
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value) { TextSigned(pDX, nIDC, value, INT_MIN, INT_MAX); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, long& value) { TextSigned(pDX, nIDC, value, LONG_MIN, LONG_MAX); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value) { TextSigned(pDX, nIDC, value, SHRT_MIN, SHRT_MAX); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    TextUnsigned(pDX, nIDC, value, UINT_MAX, AFX_IDP_PARSE_UINT_TEXT);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value) {
    TextUnsigned(pDX, nIDC, value, ULONG_MAX, AFX_IDP_PARSE_UINT_TEXT);
}
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
    TextUnsigned(pDX, nIDC, value, 255, L"Please enter an integer between 0 and 255.");
}
// 15 and 6 are the decimal digits each type holds reliably: a float 0.1 shows as 0.1, while 15
// digits would give 0.100000001490116.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value) { TextReal(pDX, nIDC, value, 15); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, float& value) { TextReal(pDX, nIDC, value, 6); }

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = int(::SendMessageW(h, BM_GETCHECK, 0, 0));
    } else {
        // The valid states are 0 unchecked, 1 checked and 2 indeterminate. value is a reference,
        // so an out-of-range number is also reset in the caller's variable.
        if (value < 0 || value > 2) value = 0;
        ::SendMessageW(h, BM_SETCHECK, WPARAM(value), 0);
    }
}

// nIDC has to be the first button of the group, since the walk only goes forward through the
// sibling windows. value is the zero-based position among the radio buttons, and -1 stands for
// none checked.
void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The test comes last because the first button normally carries WS_GROUP itself and would end
    // the loop at once. The next control with WS_GROUP starts another group.
    do {
        if (::SendMessageW(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
            } else {
                ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            // Other controls in between are not counted: with a radio button, a label and a
            // checked radio button, value becomes 1.
            ++index;
        }
        h = ::GetWindow(h, GW_HWNDNEXT);
    } while (h && !(::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP));
}

// CB_ERR is -1, so no selection is saved as -1, and loading -1 clears the selection.
void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) index = int(::SendMessageW(h, CB_GETCURSEL, 0, 0));
    else ::SendMessageW(h, CB_SETCURSEL, WPARAM(index), 0);
}

// Loading uses CB_SELECTSTRING, which matches by prefix and ignores case: Re can select Red.
// DDX_CBStringExact needs the whole string to match.
void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        if (::GetWindowTextLengthW(h) > 0) {
            value = WindowText(h);
        } else {
            int sel = int(::SendMessageW(h, CB_GETCURSEL, 0, 0));
            value.Empty();
            if (sel != CB_ERR) {
                int n = int(::SendMessageW(h, CB_GETLBTEXTLEN, WPARAM(sel), 0));
                ::SendMessageW(h, CB_GETLBTEXT, WPARAM(sel), LPARAM(value.GetBuffer(n)));
                value.ReleaseBuffer(n);
            }
        }
    } else if (::SendMessageW(h, CB_SELECTSTRING, WPARAM(-1), LPARAM(value.GetString())) == CB_ERR) {
        SetText(h, value);  // not in the list: the edit part shows it (ignored by drop lists)
    }
}

void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        DDX_CBString(pDX, nIDC, value);
        return;
    }
    int i = int(::SendMessageW(h, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.GetString())));
    if (i == CB_ERR) SetText(h, value);
    else ::SendMessageW(h, CB_SETCURSEL, WPARAM(i), 0);
}

void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) index = int(::SendMessageW(h, LB_GETCURSEL, 0, 0));
    else ::SendMessageW(h, LB_SETCURSEL, WPARAM(index), 0);
}

void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int sel = int(::SendMessageW(h, LB_GETCURSEL, 0, 0));
        value.Empty();
        if (sel != LB_ERR) {
            int n = int(::SendMessageW(h, LB_GETTEXTLEN, WPARAM(sel), 0));
            ::SendMessageW(h, LB_GETTEXT, WPARAM(sel), LPARAM(value.GetBuffer(n)));
            value.ReleaseBuffer(n);
        }
    } else {
        // No match gives LB_ERR, which is -1, and LB_SETCURSEL with -1 removes the selection.
        int i = int(::SendMessageW(h, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(value.GetString())));
        ::SendMessageW(h, LB_SETCURSEL, WPARAM(i), 0);
    }
}

void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    HWND h = pDX->m_hWndLastControl;
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars) {
            CString n;
            n.Format(L"%d", nChars);
            FailWith(pDX, Prompt2(AFX_IDP_PARSE_STRING_SIZE_TEXT, n, CString()));
        }
    } else if (h && pDX->m_bEditLastControl) {
        // DDX_Text may have been used on a combo box, which takes its own limit message.
        wchar_t cls[16] = {};
        ::GetClassNameW(h, cls, 16);
        ::SendMessageW(h, lstrcmpiW(cls, L"ComboBox") == 0 ? CB_LIMITTEXT : EM_LIMITTEXT, WPARAM(nChars), 0);
    }
}

// Both limits are allowed values: with 1 to 10, 10 passes and 11 fails. While loading, a value
// outside raises no prompt, because FailMinMax returns at once.
void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    if (value < minVal || value > maxVal) FailMinMax(pDX, minVal, maxVal, L"%d", AFX_IDP_PARSE_INT_RANGE_TEXT);
}
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) {
    if (value < minVal || value > maxVal) FailMinMax(pDX, minVal, maxVal, L"%ld", AFX_IDP_PARSE_INT_RANGE_TEXT);
}
void AFXAPI DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal) {
    if (value < minVal || value > maxVal)
        FailMinMax(pDX, int(minVal), int(maxVal), L"%d", AFX_IDP_PARSE_INT_RANGE_TEXT);
}
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
    if (value < minVal || value > maxVal) FailMinMax(pDX, minVal, maxVal, L"%u", AFX_IDP_PARSE_INT_RANGE_TEXT);
}
void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) {
    if (value < minVal || value > maxVal) FailMinMax(pDX, minVal, maxVal, L"%lu", AFX_IDP_PARSE_INT_RANGE_TEXT);
}
void AFXAPI DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal) {
    if (value < minVal || value > maxVal)
        FailMinMax(pDX, UINT(minVal), UINT(maxVal), L"%u", AFX_IDP_PARSE_INT_RANGE_TEXT);
}
// %.15g shows the limits without padding zeros, so 0.5 reads as 0.5.
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
    if (value < minVal || value > maxVal) FailMinMax(pDX, minVal, maxVal, L"%.15g", AFX_IDP_PARSE_REAL_RANGE_TEXT);
}
