// Time values: CTime (seconds since 1970, shown in local time) with CTimeSpan,
// and COleDateTime (days since 30 December 1899 with a validity status) with
// COleDateTimeSpan. CTime::GetCurrentTime and COleDateTime::GetCurrentTime go
// through a clock that tests can replace.
#pragma once
#include <windows.h>

#include <ctime>

#include "afxobj.h"
#include "afxstr.h"

// Length of time in seconds.
class CTimeSpan {
public:
    CTimeSpan() = default;
    CTimeSpan(__time64_t time) : m_timeSpan(time) {}
    CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs)
        : m_timeSpan(((__time64_t(lDays) * 24 + nHours) * 60 + nMins) * 60 + nSecs) {}
    __time64_t GetTimeSpan() const { return m_timeSpan; }
    LONGLONG GetDays() const { return m_timeSpan / (24 * 3600); }
    LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
    LONG GetHours() const { return LONG(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
    LONG GetMinutes() const { return LONG(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const { return m_timeSpan; }
    LONG GetSeconds() const { return LONG(GetTotalSeconds() - GetTotalMinutes() * 60); }
    // %D days, %H hours, %M minutes, %S seconds, %% percent.
    CString Format(LPCTSTR pFormat) const;
    CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan s) { m_timeSpan += s.m_timeSpan; return *this; }
    CTimeSpan& operator-=(CTimeSpan s) { m_timeSpan -= s.m_timeSpan; return *this; }
    bool operator==(CTimeSpan s) const { return m_timeSpan == s.m_timeSpan; }
    bool operator!=(CTimeSpan s) const { return m_timeSpan != s.m_timeSpan; }
    bool operator<(CTimeSpan s) const { return m_timeSpan < s.m_timeSpan; }
    bool operator>(CTimeSpan s) const { return m_timeSpan > s.m_timeSpan; }
    bool operator<=(CTimeSpan s) const { return m_timeSpan <= s.m_timeSpan; }
    bool operator>=(CTimeSpan s) const { return m_timeSpan >= s.m_timeSpan; }

private:
    __time64_t m_timeSpan = 0;
};

// A moment as seconds since 1970-01-01 UTC; the component members answer in local time.
class CTime {
public:
    static CTime WINAPI GetCurrentTime();
    static BOOL WINAPI IsValidFILETIME(const FILETIME& ft);

    CTime() = default;
    CTime(__time64_t time) : m_time(time) {}
    // Local time; nDST < 0 lets the system decide daylight saving. Components out
    // of range (year before 1900, month 0, ...) throw CInvalidArgException.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);
    CTime(const FILETIME& ft, int nDST = -1);

    __time64_t GetTime() const { return m_time; }
    struct tm* GetLocalTm(struct tm* ptm) const;
    struct tm* GetGmtTm(struct tm* ptm) const;
    bool GetAsSystemTime(SYSTEMTIME& st) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    // strftime-style format of the local time (also "%#d" etc. without leading zeros).
    CString Format(LPCTSTR pszFormat) const;
    CString FormatGmt(LPCTSTR pszFormat) const;

    CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
    CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
    CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
    CTime& operator+=(CTimeSpan s) { m_time += s.GetTimeSpan(); return *this; }
    CTime& operator-=(CTimeSpan s) { m_time -= s.GetTimeSpan(); return *this; }
    bool operator==(CTime t) const { return m_time == t.m_time; }
    bool operator!=(CTime t) const { return m_time != t.m_time; }
    bool operator<(CTime t) const { return m_time < t.m_time; }
    bool operator>(CTime t) const { return m_time > t.m_time; }
    bool operator<=(CTime t) const { return m_time <= t.m_time; }
    bool operator>=(CTime t) const { return m_time >= t.m_time; }

private:
    __time64_t m_time = 0;
};

// Test seam for the clock: while set, GetCurrentTime of CTime and COleDateTime
// answer this function's local time instead of the system's.
typedef void (*AFX_CLOCK_HANDLER)(SYSTEMTIME* pLocalTime);
void AFXAPI AfxSetClockHandler(AFX_CLOCK_HANDLER pfnHandler);
void AFXAPI AfxGetLocalTime(SYSTEMTIME* pLocalTime);

// Length of time in days (fractions are parts of a day), with a status.
class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };
    COleDateTimeSpan() = default;
    COleDateTimeSpan(double dblSpanSrc) : m_span(dblSpanSrc) {}
    COleDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) { SetDateTimeSpan(lDays, nHours, nMins, nSecs); }
    void SetDateTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) {
        m_span = lDays + ((nHours * 60.0 + nMins) * 60.0 + nSecs) / 86400.0;
        m_status = valid;
    }
    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }
    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24; }
    double GetTotalMinutes() const { return m_span * 24 * 60; }
    double GetTotalSeconds() const { return m_span * 24 * 60 * 60; }
    LONG GetDays() const { return LONG(m_span); }
    LONG GetHours() const { return LONG(Rounded() / 3600 % 24); }
    LONG GetMinutes() const { return LONG(Rounded() / 60 % 60); }
    LONG GetSeconds() const { return LONG(Rounded() % 60); }
    operator double() const { return m_span; }
    COleDateTimeSpan operator+(const COleDateTimeSpan& s) const { return COleDateTimeSpan(m_span + s.m_span); }
    COleDateTimeSpan operator-(const COleDateTimeSpan& s) const { return COleDateTimeSpan(m_span - s.m_span); }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }
    bool operator==(const COleDateTimeSpan& s) const { return m_span == s.m_span; }
    bool operator!=(const COleDateTimeSpan& s) const { return m_span != s.m_span; }
    bool operator<(const COleDateTimeSpan& s) const { return m_span < s.m_span; }
    bool operator>(const COleDateTimeSpan& s) const { return m_span > s.m_span; }

    double m_span = 0;
    DateTimeSpanStatus m_status = valid;

private:
    long long Rounded() const {
        double s = (m_span < 0 ? -m_span : m_span) * 86400.0;
        return (long long)(s + 0.5);
    }
};

// A date and time as days since 30 December 1899 (the fraction is the time of
// day; before that date the whole part counts back while the fraction still
// counts forward). Valid for the years 100 to 9999; an invalid value keeps
// status invalid and answers -1 from its component members.
class COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };
    static COleDateTime WINAPI GetCurrentTime();

    COleDateTime() = default;
    COleDateTime(DATE dtSrc) : m_dt(dtSrc) {}
    COleDateTime(__time64_t timeSrc) { *this = timeSrc; }
    COleDateTime(const SYSTEMTIME& st) { *this = st; }
    COleDateTime(const FILETIME& ft) { *this = ft; }
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) {
        SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
    }

    COleDateTime& operator=(DATE dtSrc) { m_dt = dtSrc; m_status = valid; return *this; }
    COleDateTime& operator=(__time64_t timeSrc);
    COleDateTime& operator=(const SYSTEMTIME& st);
    COleDateTime& operator=(const FILETIME& ft);

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    // Sets the value; returns 0 and status valid, or 1 and status invalid (value 0).
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
    int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }
    bool GetAsSystemTime(SYSTEMTIME& st) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    int GetDayOfYear() const;  // 1 = 1 January
    // strftime-style; with no format, the user's short date and time.
    CString Format(LPCTSTR lpszFormat) const;
    CString Format(DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT) const;
    // Reads a date and/or time in the user's format; false (status invalid) when it cannot.
    bool ParseDateTime(LPCTSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);
    operator DATE() const { return m_dt; }

    COleDateTime operator+(const COleDateTimeSpan& s) const;
    COleDateTime operator-(const COleDateTimeSpan& s) const;
    COleDateTime& operator+=(const COleDateTimeSpan& s) { return *this = *this + s; }
    COleDateTime& operator-=(const COleDateTimeSpan& s) { return *this = *this - s; }
    COleDateTimeSpan operator-(const COleDateTime& d) const;
    bool operator==(const COleDateTime& d) const { return m_status == d.m_status && m_dt == d.m_dt; }
    bool operator!=(const COleDateTime& d) const { return !(*this == d); }
    bool operator<(const COleDateTime& d) const { return Linear() < d.Linear(); }
    bool operator>(const COleDateTime& d) const { return Linear() > d.Linear(); }
    bool operator<=(const COleDateTime& d) const { return Linear() <= d.Linear(); }
    bool operator>=(const COleDateTime& d) const { return Linear() >= d.Linear(); }

    DATE m_dt = 0;
    DateTimeStatus m_status = valid;

private:
    // Days as a straight line (the encoding of dates before 1899 is not monotonic).
    double Linear() const;
};
