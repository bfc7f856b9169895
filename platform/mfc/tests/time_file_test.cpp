// CTime, CTimeSpan, COleDateTime (validity, the encoding before 1899, spans),
// the clock seam, CFile, CStdioFile and CFileFind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "afx.h"

namespace {

// Checks the date, time and file classes against fixed values, going both ways wherever a value
// can be converted back. The date tests rest on the OLE encoding, a count of days from 30 December
// 1899, and on how invalid input is reported: by a status, by a zero time or by an exception,
// depending on the class and constructor. The clock test swaps in a fixed clock and removes it
// again. The file tests each work in a temporary folder that cleans up after itself, and read
// results back as raw bytes where line ends matter.
TEST(OleDateTimeTest, ComponentsAndEncoding) {
    struct Case {
        int y, mo, d, h, mi, s;
        // The whole part counts days and the fraction is the time of day, which runs forward even
        // for negative values: 1.75 is 18:00 on 31 December 1899, and -1.25 is 06:00 on the 29th,
        // not 18:00 on the 28th.
        double date;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},    {1899, 12, 31, 18, 0, 0, 1.75},   {1899, 12, 29, 6, 0, 0, -1.25},
        {2000, 1, 1, 12, 0, 0, 36526.5}, {1900, 3, 1, 0, 0, 0, 61.0},      {100, 1, 1, 0, 0, 0, -657434.0},
        {9999, 12, 31, 0, 0, 0, 2958465.0},
    };
    for (const auto& c : cases) {
        COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(t.GetStatus(), COleDateTime::valid) << c.y;
        EXPECT_DOUBLE_EQ(t.m_dt, c.date) << c.y << "-" << c.mo << "-" << c.d;
        COleDateTime back(c.date);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
    }
    COleDateTime fri(2024, 5, 17, 10, 20, 30);
    // Here Sunday is 1, so Friday is 6; SYSTEMTIME counts Sunday as 0, hence the 5 below for the
    // same day.
    EXPECT_EQ(fri.GetDayOfWeek(), 6);
    // 31 days of January, 29 of a leap February and one of March make 61.
    EXPECT_EQ(COleDateTime(2024, 3, 1, 0, 0, 0).GetDayOfYear(), 61);
    EXPECT_EQ(fri.Format(L"%Y-%m-%d %H:%M:%S"), CString(L"2024-05-17 10:20:30"));
    SYSTEMTIME st;
    ASSERT_TRUE(fri.GetAsSystemTime(st));
    EXPECT_EQ(st.wSecond, 30);
    EXPECT_EQ(st.wDayOfWeek, 5);
}

TEST(OleDateTimeTest, InvalidValuesKeepAnInvalidStatus) {
    // Each row breaks a single limit: a 29 February outside a leap year, years just outside 100 to
    // 9999, months 0 and 13, a 31 April, hour 24 and minute 60.
    struct Case {
        int y, mo, d, h, mi, s;
    } bad[] = {{2023, 2, 29, 0, 0, 0}, {99, 1, 1, 0, 0, 0},   {10000, 1, 1, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
               {2024, 4, 31, 0, 0, 0}, {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 0, 1, 0, 0, 0}};
    for (const auto& c : bad) {
        COleDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(t.GetStatus(), COleDateTime::invalid) << c.y << "-" << c.mo << "-" << c.d;
        // An invalid date answers its getters with -1, so callers can notice it without asking for
        // the status.
        EXPECT_EQ(t.GetYear(), -1);
        SYSTEMTIME st;
        EXPECT_FALSE(t.GetAsSystemTime(st));
        EXPECT_EQ(t.Format(L"%Y"), CString(L"Invalid DateTime"));
    }
    COleDateTime leap(2024, 2, 29, 0, 0, 0);
    EXPECT_EQ(leap.GetStatus(), COleDateTime::valid);
    COleDateTime tooLate(3.0e7);  // beyond 9999
    EXPECT_EQ(tooLate.GetYear(), -1);
    COleDateTime parsed;
    EXPECT_FALSE(parsed.ParseDateTime(L"not a date"));
    EXPECT_EQ(parsed.GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTimeTest, SpansAndOrderAcross1899) {
    COleDateTime a(2024, 3, 1, 0, 0, 0), b(2024, 2, 28, 12, 0, 0);
    COleDateTimeSpan d = a - b;
    // February has 29 days in 2024, so the gap is twelve hours plus the whole of the 29th: 1.5
    // days, split into 1 day and 12 hours.
    EXPECT_DOUBLE_EQ(d.GetTotalDays(), 1.5);
    EXPECT_EQ(d.GetDays(), 1);
    EXPECT_EQ(d.GetHours(), 12);
    EXPECT_EQ(b + d, a);

    // Before 30 December 1899 the whole part counts back but the time still counts forward.
    COleDateTime morning(1899, 12, 29, 6, 0, 0), evening(1899, 12, 29, 18, 0, 0);
    EXPECT_LT(morning, evening);
    // Morning is stored as -1.25 and evening as -1.75, so comparing m_dt directly would put them
    // in the wrong order.
    EXPECT_GT(morning.m_dt, evening.m_dt);  // raw values run the other way
    // Subtracting on the raw value would give 0.125 - 0.25 = -0.125, which reads as 03:00 on the
    // 30th. The result has to be encoded as -1.875, which is 21:00 on the 29th.
    COleDateTime earlier = COleDateTime(1899, 12, 30, 3, 0, 0) - COleDateTimeSpan(0, 6, 0, 0);
    EXPECT_EQ(earlier.GetDay(), 29);
    EXPECT_EQ(earlier.GetHour(), 21);
    EXPECT_NEAR((evening - morning).GetTotalHours(), 12.0, 1e-9);
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_EQ((invalid + d).GetStatus(), COleDateTime::invalid);
}

TEST(TimeTest, LocalComponentsFormatAndSpans) {
    CTime t(2024, 5, 17, 10, 20, 30);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 5);
    EXPECT_EQ(t.GetDay(), 17);
    EXPECT_EQ(t.GetHour(), 10);
    EXPECT_EQ(t.GetDayOfWeek(), 6);
    EXPECT_EQ(t.Format(L"%Y%m%d_%H%M%S"), CString(L"20240517_102030"));
    CTime later = t + CTimeSpan(1, 2, 3, 4);
    // One day, 2 hours, 3 minutes and 4 seconds: 86400 + 7200 + 180 + 4 = 93784.
    EXPECT_EQ((later - t).GetTotalSeconds(), 93784);
    EXPECT_EQ((later - t).Format(L"%D %H:%M:%S"), CString(L"1 02:03:04"));
    SYSTEMTIME st;
    ASSERT_TRUE(later.GetAsSystemTime(st));
    EXPECT_EQ(st.wDay, 18);
    EXPECT_EQ(CTime(st), later);
    EXPECT_EQ(COleDateTime(later.GetTime()).GetMinute(), 23);

    // The third field is the weekday and the fourth the day, so this is 1 January 1850.
    SYSTEMTIME old = {1850, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(CTime(old).GetTime(), 0);  // before 1900: no time
    // Unlike the SYSTEMTIME constructor above, the one taking components throws when a value is
    // out of range.
    for (auto bad : {std::vector<int>{1899, 1, 1}, std::vector<int>{2024, 13, 1}, std::vector<int>{2024, 1, 32}}) {
        try {
            CTime x(bad[0], bad[1], bad[2], 0, 0, 0);
            ADD_FAILURE() << "no exception for " << bad[0] << "-" << bad[1] << "-" << bad[2];
        } catch (CException* e) {
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CInvalidArgException)));
            // Framework exceptions are caught by pointer, and the handler that ends them must free
            // them with Delete.
            e->Delete();
        }
    }
}

// Serves as the clock for the seam test. The structure is zeroed first, so the weekday and
// milliseconds stay 0 and only the six fields that the test compares carry a value.
void FixedClock(SYSTEMTIME* st) {
    *st = {};
    st->wYear = 2031;
    st->wMonth = 7;
    st->wDay = 4;
    st->wHour = 23;
    st->wMinute = 59;
    st->wSecond = 58;
}

TEST(TimeTest, ClockSeam) {
    AfxSetClockHandler(FixedClock);
    CTime now = CTime::GetCurrentTime();
    COleDateTime oleNow = COleDateTime::GetCurrentTime();
    // Null brings the real clock back; it is done before the checks so that nothing after this
    // line sees the fixed time.
    AfxSetClockHandler(nullptr);
    EXPECT_EQ(now.Format(L"%Y-%m-%d %H:%M:%S"), CString(L"2031-07-04 23:59:58"));
    EXPECT_EQ(oleNow, COleDateTime(2031, 7, 4, 23, 59, 58));
    EXPECT_NE(CTime::GetCurrentTime().GetYear(), 2031);
}

// ---- files ----

struct TempDir {
    CString path;
    TempDir() {
        wchar_t base[MAX_PATH];
        ::GetTempPathW(MAX_PATH, base);
        // GetTempPathW ends its result with a backslash, so the format adds none.
        path.Format(L"%smfcfile_%lu_%lu", base, ::GetCurrentProcessId(), ::GetTickCount());
        ::CreateDirectoryW(path, nullptr);
    }
    // Clears one level only: files are deleted, and a subfolder goes only if it is empty, because
    // RemoveDirectoryW refuses a folder with contents.
    ~TempDir() {
        CFileFind f;
        BOOL more = f.FindFile(path + L"\\*.*");
        std::vector<CString> dirs;
        while (more) {
            // FindNextFile moves to an entry and returns whether another follows, so the entry
            // just reached is valid even when the result is FALSE and must still be handled.
            more = f.FindNextFile();
            if (f.IsDots()) continue;
            if (f.IsDirectory()) dirs.push_back(f.GetFilePath());
            else ::DeleteFileW(f.GetFilePath());
        }
        // An open search keeps a handle on the folder, so it is closed before the folder is
        // removed.
        f.Close();
        for (auto& d : dirs) ::RemoveDirectoryW(d);
        ::RemoveDirectoryW(path);
    }
    CString operator/(LPCWSTR name) const { return path + L"\\" + name; }
};

std::string ReadAll(const CString& name) {
    // Opened without text mode, so the comparison sees the exact bytes, carriage returns included.
    CFile f(name, CFile::modeRead | CFile::shareDenyNone);
    std::string s(size_t(f.GetLength()), '\0');
    if (!s.empty()) f.Read(&s[0], UINT(s.size()));
    return s;
}

TEST(FileTest, ReadWriteSeekAndErrors) {
    TempDir dir;
    CString name = dir / L"data.bin";
    {
        CFile f;
        ASSERT_TRUE(f.Open(name, CFile::modeCreate | CFile::modeReadWrite));
        f.Write("0123456789", 10);
        EXPECT_EQ(f.GetLength(), 10u);
        // Four bytes before the end of ten is offset 6, so a request for 8 bytes gets only 4. The
        // zeroed buffer terminates them as a string.
        f.Seek(-4, CFile::end);
        char buf[8] = {};
        EXPECT_EQ(f.Read(buf, 8), 4u);
        EXPECT_STREQ(buf, "6789");
        f.SetLength(5);
        EXPECT_EQ(f.GetLength(), 5u);
        EXPECT_EQ(f.GetFileName(), CString(L"data.bin"));
        EXPECT_EQ(f.GetFileTitle(), CString(L"data"));
    }
    {
        // modeNoTruncate keeps what is there.
        CFile f(name, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        // A freshly opened file starts at offset 0, where the write would replace "01" instead of
        // adding to the five bytes kept.
        f.SeekToEnd();
        f.Write("ab", 2);
    }
    EXPECT_EQ(ReadAll(name), "01234ab");
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(name, st));
    EXPECT_EQ(st.m_size, 7u);

    CFile missing;
    CFileException e;
    // Open reports failure through its result and the exception object passed in, while the
    // constructor below throws.
    EXPECT_FALSE(missing.Open(dir / L"none.bin", CFile::modeRead, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_lOsError, LONG(ERROR_FILE_NOT_FOUND));
    try {
        CFile f(dir / L"none\\deeper.bin", CFile::modeRead);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* ex) {
        // Here the folder is missing and not just the file, which gives a different cause from the
        // case above.
        EXPECT_EQ(ex->m_cause, CFileException::badPath);
        ex->Delete();
    }
    try {
        CFile::Remove(dir / L"none.bin");
        ADD_FAILURE() << "no exception";
    } catch (CFileException* ex) {
        EXPECT_EQ(ex->m_cause, CFileException::fileNotFound);
        ex->Delete();
    }
    CFile::Rename(name, dir / L"moved.bin");
    EXPECT_FALSE(CFile::GetStatus(name, st));
    EXPECT_TRUE(CFile::GetStatus(dir / L"moved.bin", st));
}

TEST(FileTest, StdioFileLines) {
    TempDir dir;
    CString name = dir / L"lines.txt";
    {
        // Text mode writes each \n as \r\n, as the raw read below confirms.
        CStdioFile f(name, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        f.WriteString(L"DECIVE NAME    CHANNEL COUNT\n");
        f.WriteString(L"\n");
        f.WriteString(L"last without end");
    }
    EXPECT_EQ(ReadAll(name), "DECIVE NAME    CHANNEL COUNT\r\n\r\nlast without end");
    CStdioFile f;
    ASSERT_TRUE(f.Open(name, CFile::modeRead | CFile::typeText));
    std::vector<CString> lines;
    CString line;
    while (f.ReadString(line)) lines.push_back(line);
    // The empty second line counts as a line and not as the end, and the last one is returned
    // although no line end follows it.
    EXPECT_EQ(lines, (std::vector<CString>{L"DECIVE NAME    CHANNEL COUNT", L"", L"last without end"}));
    f.Close();

    // UTF-16 with a byte-order mark.
    CString wide = dir / L"wide.txt";
    {
        CFile w(wide, CFile::modeCreate | CFile::modeWrite);
        const wchar_t text[] = L"\xFEFF\x4E2D\x6587\r\nx\n";
        // Subtracting one leaves out the terminating null: seven characters of two bytes each, 14
        // bytes, with the byte-order mark first.
        w.Write(text, UINT((sizeof(text) / sizeof(text[0]) - 1) * 2));
    }
    ASSERT_TRUE(f.Open(wide, CFile::modeRead));
    ASSERT_TRUE(f.ReadString(line));
    // The mark is not part of the first line, and both kinds of line end, \r\n here and a lone \n
    // after x, are stripped.
    EXPECT_EQ(line, CString(L"\x4E2D\x6587"));
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_EQ(line, CString(L"x"));
    EXPECT_FALSE(f.ReadString(line));
    f.Close();
    try {
        CStdioFile missing(dir / L"missing.txt", CFile::modeRead);
        ADD_FAILURE() << "no exception";
    } catch (CFileException* ex) {
        EXPECT_EQ(ex->m_cause, CFileException::fileNotFound);
        ex->Delete();
    }
}

TEST(FileTest, FileFindWalksAFolder) {
    TempDir dir;
    for (LPCWSTR n : {L"a.txt", L"b.log"}) {
        CFile f(dir / n, CFile::modeCreate | CFile::modeWrite);
        f.Write("xyz", 3);
    }
    ::CreateDirectoryW(dir / L"sub", nullptr);
    CFileFind find;
    BOOL more = find.FindFile(dir / L"*.*");
    ASSERT_TRUE(more);
    std::vector<std::wstring> names;
    while (more) {
        more = find.FindNextFile();
        if (find.IsDots()) continue;
        // A trailing slash marks folders, so one sorted list checks names and kinds together.
        names.push_back(std::wstring(find.GetFileName()) + (find.IsDirectory() ? L"/" : L""));
        if (find.GetFileName() == L"a.txt") {
            EXPECT_EQ(find.GetFilePath(), dir / L"a.txt");
            EXPECT_EQ(find.GetFileTitle(), CString(L"a"));
            EXPECT_EQ(find.GetLength(), 3u);
            CTime written;
            EXPECT_TRUE(find.GetLastWriteTime(written));
            EXPECT_GE(written.GetYear(), 2000);
        }
    }
    // Sorted because the order of a folder search depends on the file system.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.log", L"sub/"}));
    // Asking again after the last entry must keep answering FALSE.
    EXPECT_FALSE(find.FindNextFile());
    CFileFind none;
    EXPECT_FALSE(none.FindFile(dir / L"*.none"));
    EXPECT_EQ(none.GetFileName(), CString());
}

}  // namespace
