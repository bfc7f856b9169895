// CTime, CTimeSpan, COleDateTime, COleDateTimeSpan and the clock seam.
#include "state.h"

#include <oleauto.h>

#include <cmath>
#include <cwchar>

namespace {
// Null means the system clock is used.
AFX_CLOCK_HANDLER g_clock = nullptr;

// Days since 1970-01-01 of a proleptic Gregorian date (valid for any year).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. For 2000-02-29, y becomes 1999,
    // era 4, yoe 399, doy 365 and doe 146096, giving day 11016.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 first to round down;
    // yoe then stays within 0 to 399.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    // The factor 153/5 reproduces the month lengths from March on: March starts at day 0, April at
    // 31, May at 61.
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}

// The inverse of DaysFromCivil, using the same March-based years and 400-year eras of 146097 days.
// Day 0 gives era 4, yoe 369, doy 306 and mp 10, which is 1 January; the last line adds the year
// back for January and February, making 1970.
void CivilFromDays(long long z, int* y, int* m, int* d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days gathered so far, so that dividing by 365 does not run
    // into the next year too early.
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = (long long)yoe + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yy + (*m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
    static const int dim[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : dim[m - 1];
}

const long long kOleEpoch = DaysFromCivil(1899, 12, 30);  // day 0 of a DATE
const double kMinDate = -657434.0;                         // 0100-01-01
const double kMaxDate = 2958466.0;                         // 10000-01-01 (exclusive)

// A DATE as one straight count of days.
double ToLinear(DATE d) {
    // The fraction of a DATE is the time of day even when the whole part is negative: -1.25 is
    // 06:00 on day -1. On a straight line that is -0.75, which can be added and compared.
    double whole = std::trunc(d);
    return whole + std::fabs(d - whole);
}
DATE FromLinear(double x) {
    // Rounding down finds the day even before day 0: -0.75 splits into day -1 and 0.25, and
    // becomes -1.25 again.
    double whole = std::floor(x);
    double frac = x - whole;
    return whole >= 0 ? whole + frac : whole - frac;
}

struct Parts {
    int y, mo, d, h, mi, s, dow, doy;
};
bool Split(DATE dt, Parts* p) {
    // Written as a negated test so that NaN, for which both comparisons are false, is rejected
    // too.
    if (!(dt >= kMinDate && dt < kMaxDate)) return false;
    // Rounds to the nearest second, since most times of day have no exact binary fraction and
    // truncating could show one second less.
    long long secs = (long long)std::floor(ToLinear(dt) * 86400.0 + 0.5);
    // Rounds down for negative seconds, keeping the time of day from 0 to 86399. For -64800 the
    // day is -1 and sod is 21600, that is 06:00.
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long sod = secs - days * 86400;
    long long z = days + kOleEpoch;
    CivilFromDays(z, &p->y, &p->mo, &p->d);
    // A value less than half a second before the upper limit passes the range test but rounds up
    // into year 10000.
    if (p->y > 9999) return false;
    p->h = int(sod / 3600);
    p->mi = int(sod / 60 % 60);
    p->s = int(sod % 60);
    p->dow = int(((z % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday (0 = Sunday)
    p->doy = int(z - DaysFromCivil(p->y, 1, 1)) + 1;
    return true;
}

// wcsftime returns 0 both for a buffer that is too small and for an empty result. The buffer
// therefore grows from 256 by factors of 4, and at 65536 a 0 is accepted as the empty text.
CString FormatTm(LPCTSTR fmt, const struct tm& t) {
    if (!fmt || !*fmt) return CString();
    for (size_t size = 256; size <= 65536; size *= 4) {
        CString out;
        size_t n = wcsftime(out.GetBuffer(int(size)), size, fmt, &t);
        if (n > 0 || size >= 65536) {
            out.ReleaseBuffer(int(n));
            return out;
        }
        out.ReleaseBuffer(0);
    }
    return CString();
}
}  // namespace

void AFXAPI AfxSetClockHandler(AFX_CLOCK_HANDLER pfnHandler) { g_clock = pfnHandler; }

void AFXAPI AfxGetLocalTime(SYSTEMTIME* pLocalTime) {
    if (AFX_CLOCK_HANDLER h = g_clock) h(pLocalTime);
    else ::GetLocalTime(pLocalTime);
}

// ---- CTimeSpan ----

CString CTimeSpan::Format(LPCTSTR pFormat) const {
    CString out;
    for (const wchar_t* p = pFormat; p && *p; ++p) {
        // A percent sign at the very end has no code after it and is copied as it is.
        if (*p != L'%' || !p[1]) {
            out += *p;
            continue;
        }
        CString part;
        switch (*++p) {
        case L'D': part.Format(L"%I64d", GetDays()); break;
        case L'H': part.Format(L"%02ld", GetHours()); break;
        case L'M': part.Format(L"%02ld", GetMinutes()); break;
        case L'S': part.Format(L"%02ld", GetSeconds()); break;
        case L'%': part = L"%"; break;
        // An unknown code is kept with its percent sign, so "%x" comes out unchanged.
        default: part = CString(L"%") + *p; break;
        }
        out += part;
    }
    return out;
}

// ---- CTime ----

CTime WINAPI CTime::GetCurrentTime() {
    // An installed clock supplies local time as a SYSTEMTIME, so it takes the converting
    // constructor; its milliseconds are lost there.
    if (g_clock) {
        SYSTEMTIME st;
        AfxGetLocalTime(&st);
        return CTime(st);
    }
    return CTime(_time64(nullptr));
}

BOOL WINAPI CTime::IsValidFILETIME(const FILETIME& ft) {
    FILETIME local;
    SYSTEMTIME st;
    return ::FileTimeToLocalFileTime(&ft, &local) && ::FileTimeToSystemTime(&local, &st) && st.wYear >= 1900;
}

// Takes local time and throws on a field out of range. The day is checked only against 31 and
// _mktime64 carries any excess over, so 30 February 2023 becomes 2 March.
CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST) {
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 ||
        nMin < 0 || nMin > 59 || nSec < 0 || nSec > 59)
        AfxThrowInvalidArgException();
    struct tm t = {};
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    t.tm_isdst = nDST;
    m_time = _mktime64(&t);
    // Years from 1900 pass the check above, but _mktime64 returns -1 for times it cannot
    // represent, such as 1950.
    if (m_time == -1) AfxThrowInvalidArgException();
}

CTime::CTime(const SYSTEMTIME& st, int nDST) {
    // A year below 1900, as in a zeroed structure, gives time 0 instead of an exception; other bad
    // fields still throw in the constructor used below.
    if (st.wYear < 1900) {
        m_time = 0;
        return;
    }
    *this = CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST);
}

CTime::CTime(const FILETIME& ft, int nDST) {
    FILETIME local;
    SYSTEMTIME st;
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st)) {
        m_time = 0;
        return;
    }
    *this = CTime(st, nDST);
}

// Fills the caller's buffer and returns it, or returns null if the pointer is null or the time
// cannot be converted.
struct tm* CTime::GetLocalTm(struct tm* ptm) const {
    if (!ptm || _localtime64_s(ptm, &m_time) != 0) return nullptr;
    return ptm;
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const {
    if (!ptm || _gmtime64_s(ptm, &m_time) != 0) return nullptr;
    return ptm;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
    struct tm t;
    if (!GetLocalTm(&t)) return false;
    // Cleared only after the conversion succeeds, so a failed call leaves the caller's value
    // alone; the milliseconds end up 0.
    st = {};
    st.wYear = WORD(t.tm_year + 1900);
    st.wMonth = WORD(t.tm_mon + 1);
    st.wDay = WORD(t.tm_mday);
    st.wHour = WORD(t.tm_hour);
    st.wMinute = WORD(t.tm_min);
    st.wSecond = WORD(t.tm_sec);
    st.wDayOfWeek = WORD(t.tm_wday);
    return true;
}

// Each getter converts afresh to local time and returns -1 if that fails. Months count from 1, and
// so do weekdays, with Sunday as 1.
#define CTIME_PART(name, expr)       \
    int CTime::name() const {        \
        struct tm t;                 \
        if (!GetLocalTm(&t)) return -1; \
        return expr;                 \
    }
CTIME_PART(GetYear, t.tm_year + 1900)
CTIME_PART(GetMonth, t.tm_mon + 1)
CTIME_PART(GetDay, t.tm_mday)
CTIME_PART(GetHour, t.tm_hour)
CTIME_PART(GetMinute, t.tm_min)
CTIME_PART(GetSecond, t.tm_sec)
CTIME_PART(GetDayOfWeek, t.tm_wday + 1)
#undef CTIME_PART

CString CTime::Format(LPCTSTR pszFormat) const {
    struct tm t;
    if (!GetLocalTm(&t)) return CString();
    return FormatTm(pszFormat, t);
}

CString CTime::FormatGmt(LPCTSTR pszFormat) const {
    struct tm t;
    if (!GetGmtTm(&t)) return CString();
    return FormatTm(pszFormat, t);
}

// ---- COleDateTime ----

COleDateTime WINAPI COleDateTime::GetCurrentTime() {
    SYSTEMTIME st;
    AfxGetLocalTime(&st);
    st.wMilliseconds = 0;
    return COleDateTime(st);
}

// Reports bad input through the returned status instead of throwing. The month is tested before
// DaysInMonth is called, because that function uses it as a table index.
int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
    if (nYear < 100 || nYear > 9999 || nMonth < 1 || nMonth > 12 || nDay < 1 ||
        nDay > DaysInMonth(nYear, nMonth) || nHour < 0 || nHour > 23 || nMin < 0 || nMin > 59 || nSec < 0 ||
        nSec > 59) {
        m_dt = 0;
        m_status = invalid;
        return m_status;
    }
    double days = double(DaysFromCivil(nYear, unsigned(nMonth), unsigned(nDay)) - kOleEpoch);
    double frac = ((nHour * 60.0 + nMin) * 60.0 + nSec) / 86400.0;
    // Before day 0 the time is subtracted, to follow the DATE format: 06:00 on 1899-12-29 has days
    // -1 and frac 0.25, so it is stored as -1.25.
    m_dt = days >= 0 ? days + frac : days - frac;
    m_status = valid;
    return m_status;
}

COleDateTime& COleDateTime::operator=(const SYSTEMTIME& st) {
    SetDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    return *this;
}

COleDateTime& COleDateTime::operator=(__time64_t timeSrc) {
    struct tm t;
    // Times before 1970 are marked invalid rather than converted.
    if (timeSrc < 0 || _localtime64_s(&t, &timeSrc) != 0) {
        m_dt = 0;
        m_status = invalid;
        return *this;
    }
    SetDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return *this;
}

COleDateTime& COleDateTime::operator=(const FILETIME& ft) {
    FILETIME local;
    SYSTEMTIME st;
    if (!::FileTimeToLocalFileTime(&ft, &local) || !::FileTimeToSystemTime(&local, &st)) {
        m_dt = 0;
        m_status = invalid;
        return *this;
    }
    return *this = st;
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const {
    Parts p;
    // A valid status is not enough: Split also refuses a value outside the years 100 to 9999.
    if (m_status != valid || !Split(m_dt, &p)) return false;
    st = {};
    st.wYear = WORD(p.y);
    st.wMonth = WORD(p.mo);
    st.wDay = WORD(p.d);
    st.wHour = WORD(p.h);
    st.wMinute = WORD(p.mi);
    st.wSecond = WORD(p.s);
    st.wDayOfWeek = WORD(p.dow);
    return true;
}

// These getters return -1 for a null, invalid or out-of-range date. Weekdays run from 1 for
// Sunday, and the day of the year starts at 1.
#define OLEDT_PART(name, expr)                                 \
    int COleDateTime::name() const {                           \
        Parts p;                                               \
        if (m_status != valid || !Split(m_dt, &p)) return -1;  \
        return expr;                                           \
    }
OLEDT_PART(GetYear, p.y)
OLEDT_PART(GetMonth, p.mo)
OLEDT_PART(GetDay, p.d)
OLEDT_PART(GetHour, p.h)
OLEDT_PART(GetMinute, p.mi)
OLEDT_PART(GetSecond, p.s)
OLEDT_PART(GetDayOfWeek, p.dow + 1)
OLEDT_PART(GetDayOfYear, p.doy)
#undef OLEDT_PART

CString COleDateTime::Format(LPCTSTR lpszFormat) const {
    // A null date prints as nothing, while an invalid one prints a fixed message.
    if (m_status == null) return CString();
    Parts p;
    if (m_status != valid || !Split(m_dt, &p)) return CString(L"Invalid DateTime");
    struct tm t = {};
    t.tm_year = p.y - 1900;
    t.tm_mon = p.mo - 1;
    t.tm_mday = p.d;
    t.tm_hour = p.h;
    t.tm_min = p.mi;
    t.tm_sec = p.s;
    t.tm_wday = p.dow;
    t.tm_yday = p.doy - 1;
    t.tm_isdst = -1;
    return FormatTm(lpszFormat, t);
}

CString COleDateTime::Format(DWORD dwFlags, LCID lcid) const {
    if (m_status == null) return CString();
    if (m_status != valid) return CString(L"Invalid DateTime");
    BSTR b = nullptr;
    // On success the BSTR belongs to this function, so it is copied into the result and then
    // freed.
    if (FAILED(::VarBstrFromDate(m_dt, lcid, dwFlags, &b))) return CString(L"Invalid DateTime");
    CString out(b);
    ::SysFreeString(b);
    return out;
}

bool COleDateTime::ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags, LCID lcid) {
    DATE d = 0;
    // The parsed value goes into a local first; on failure the object is reset to 0 and marked
    // invalid, not left with its old date.
    if (!lpszDate || FAILED(::VarDateFromStr(const_cast<LPOLESTR>(lpszDate), lcid, dwFlags, &d))) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    m_dt = d;
    m_status = valid;
    return true;
}

double COleDateTime::Linear() const { return ToLinear(m_dt); }

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& s) const {
    COleDateTime r;
    if (m_status != valid || s.m_status != COleDateTimeSpan::valid) {
        r.m_status = invalid;
        return r;
    }
    // Adding to the raw DATE would go wrong before day 0. For -1.25 plus half a day, the linear
    // sum is -0.25, stored as -1.75, which is 18:00 on day -1; a direct sum of -0.75 would read as
    // 18:00 on day 0.
    r.m_dt = FromLinear(ToLinear(m_dt) + s.m_span);
    if (!(r.m_dt >= kMinDate && r.m_dt < kMaxDate)) r.m_status = invalid;
    return r;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& s) const { return *this + (-s); }

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& d) const {
    // The difference is in days, so 1.5 means 36 hours. It is calculated in any case, and the
    // status tells whether it may be used.
    COleDateTimeSpan r(ToLinear(m_dt) - ToLinear(d.m_dt));
    if (m_status != valid || d.m_status != valid) r.m_status = COleDateTimeSpan::invalid;
    return r;
}
