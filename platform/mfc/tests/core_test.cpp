// Strings, collections, run-time classes, locks, threads and command routing
// of the layer (no windows).
#include <gtest/gtest.h>

#include <atomic>

#include "afxwin.h"

namespace {

// ---- CString ----

TEST(CStringTest, SlicesClampLikeTheFramework) {
    CString s(L"abcdef");
    struct Case {
        CString got;
        const wchar_t* want;
    } cases[] = {
        {s.Mid(2), L"cdef"},     {s.Mid(2, 2), L"cd"},  {s.Mid(4, 10), L"ef"}, {s.Mid(10), L""},
        {s.Mid(-3, 2), L"ab"},   {s.Mid(1, -1), L""},   {s.Left(3), L"abc"},   {s.Left(-1), L""},
        {s.Left(99), L"abcdef"}, {s.Right(2), L"ef"},   {s.Right(99), L"abcdef"}, {s.Right(-2), L""},
        {s.SpanIncluding(L"abc"), L"abc"}, {s.SpanExcluding(L"dx"), L"abc"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.got, c.want);
}

TEST(CStringTest, FindsAndReplaces) {
    CString s(L"a.b.c");
    EXPECT_EQ(s.Find(L'.'), 1);
    EXPECT_EQ(s.Find(L'.', 2), 3);
    EXPECT_EQ(s.Find(L'.', 5), -1);
    EXPECT_EQ(s.Find(L'.', -1), -1);
    EXPECT_EQ(s.Find(L"b.c"), 2);
    EXPECT_EQ(s.Find(L""), 0);
    EXPECT_EQ(s.ReverseFind(L'.'), 3);
    EXPECT_EQ(s.ReverseFind(L'x'), -1);
    EXPECT_EQ(s.FindOneOf(L"cb"), 2);

    EXPECT_EQ(s.Replace(L".", L"::"), 2);
    EXPECT_STREQ(s, L"a::b::c");
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    EXPECT_EQ(s.Replace(L':', L'-'), 4);
    EXPECT_STREQ(s, L"a--b--c");
    EXPECT_EQ(s.Remove(L'-'), 4);
    EXPECT_STREQ(s, L"abc");
    CString self(L"xx");
    EXPECT_EQ(self.Replace(L"x", L"xx"), 2);  // replacement containing the pattern
    EXPECT_STREQ(self, L"xxxx");
}

TEST(CStringTest, TrimsAndComparesWithoutCase) {
    CString s(L" \t text \r\n");
    EXPECT_STREQ(s.Trim(), L"text");
    CString t(L"xxabcxx");
    EXPECT_STREQ(t.TrimLeft(L'x'), L"abcxx");
    EXPECT_STREQ(t.TrimRight(L"x"), L"abc");
    CString allSpace(L"   ");
    EXPECT_TRUE(allSpace.Trim().IsEmpty());

    EXPECT_EQ(CString(L"Ärger").CompareNoCase(L"ärger"), 0);
    EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(CString(L"b").Compare(L"a"), 0);
    CString up(L"ärger");
    EXPECT_STREQ(up.MakeUpper(), L"ÄRGER");
}

TEST(CStringTest, FormatsCStringArgumentsAsText) {
    CString name(L"cam");
    CString s;
    s.Format(L"%s-%d-%05.1f-%c", name, 42, 3.14159, L'x');
    EXPECT_STREQ(s, L"cam-42-003.1-x");
    s.AppendFormat(L"/%s", name);
    EXPECT_STREQ(s, L"cam-42-003.1-x/cam");
    CString big;
    big.Format(L"%s%s", CString(L'a', 3000), CString(L'b', 3000));
    EXPECT_EQ(big.GetLength(), 6000);
    CString msg;
    msg.FormatMessage(L"%1 of %2!d!", L"one", 2);
    EXPECT_STREQ(msg, L"one of 2");
}

TEST(CStringTest, BufferRoundTrip) {
    CString s(L"abc");
    wchar_t* p = s.GetBuffer(10);
    wcscpy(p, L"hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_STREQ(s, L"hello");
    p = s.GetBuffer(2);  // never shrinks what is there
    EXPECT_EQ(p[4], L'o');
    s.ReleaseBuffer(3);
    EXPECT_STREQ(s, L"hel");
    p = s.GetBufferSetLength(6);
    p[3] = L'p';
    p[4] = 0;
    s.ReleaseBuffer();
    EXPECT_STREQ(s, L"help");
    s.ReleaseBuffer(100);  // a length beyond the buffer is cut to it
    EXPECT_EQ(s.GetLength(), 4);
}

TEST(CStringTest, TokenizeAndOperators) {
    CString s(L";a;;bc;");
    int pos = 0;
    std::vector<std::wstring> toks;
    for (CString t = s.Tokenize(L";", pos); pos != -1; t = s.Tokenize(L";", pos)) toks.push_back(t.GetString());
    EXPECT_EQ(toks, (std::vector<std::wstring>{L"a", L"bc"}));

    CString a(L"x");
    EXPECT_TRUE(a + L"y" == L"xy");
    EXPECT_TRUE(L"w" + a == CString(L"wx"));
    EXPECT_TRUE(a + L'!' == L"x!");
    EXPECT_TRUE(a < CString(L"y"));
    EXPECT_EQ(a[0], L'x');
    EXPECT_THROW(a.GetAt(1), CInvalidArgException*);
    CString fromAnsi("plain");
    EXPECT_STREQ(fromAnsi, L"plain");
    EXPECT_EQ(CString(L"abc").Insert(1, L"XY"), 5);
    CString d(L"abcdef");
    d.Delete(2, 10);
    EXPECT_STREQ(d, L"ab");
}

TEST(CStringTest, ConvertsThroughCodePages) {
    const char gbk[] = "\xC9\xE3\xCF\xF1\xBB\xFA";  // three characters in code page 936
    CA2W wide(gbk, 936);
    EXPECT_EQ(wcslen(wide), 3u);
    CW2A back(wide, 936);
    EXPECT_STREQ(back, gbk);
    EXPECT_EQ(CString(CA2W("abc")).ToMultiByte(936), "abc");
    EXPECT_STREQ(CW2A(nullptr), "");
}

// ---- collections ----

TEST(CollectionsTest, ArraysGrowInsertAndRemove) {
    CStringArray a;
    a.Add(L"b");
    a.Add(CString(L"d"));
    a.InsertAt(0, L"a");
    a.InsertAt(2, L"c");
    a.SetAtGrow(5, L"f");
    ASSERT_EQ(a.GetSize(), 6);
    EXPECT_STREQ(a[4], L"");
    a.RemoveAt(4);
    EXPECT_STREQ(a.GetAt(4), L"f");
    EXPECT_EQ(a.GetUpperBound(), 4);
    EXPECT_THROW(a.RemoveAt(3, 5), CInvalidArgException*);
    EXPECT_THROW(a.GetAt(5), CInvalidArgException*);
    CStringArray b;
    b.Copy(a);
    b.Append(b);
    EXPECT_EQ(b.GetSize(), 10);

    CDWordArray dw;
    dw.SetSize(3);
    dw[1] = 7;
    EXPECT_EQ(dw.GetAt(1), 7u);
    CArray<int, int> ints;
    for (int i = 0; i < 5; ++i) ints.Add(i * i);
    int sum = 0;
    for (int v : ints) sum += v;
    EXPECT_EQ(sum, 30);
}

TEST(CollectionsTest, ListsWalkByPosition) {
    CList<int, int> l;
    POSITION p2 = l.AddTail(2);
    l.AddHead(1);
    l.AddTail(4);
    l.InsertAfter(p2, 3);
    l.InsertBefore(l.GetHeadPosition(), 0);
    std::vector<int> seen;
    for (POSITION p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    seen.clear();
    for (POSITION p = l.GetTailPosition(); p;) seen.push_back(l.GetPrev(p));
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(l.GetAt(l.FindIndex(3)), 3);
    EXPECT_EQ(l.FindIndex(5), nullptr);
    l.RemoveAt(l.Find(2));
    EXPECT_EQ(l.Find(2), nullptr);
    EXPECT_EQ(l.RemoveHead(), 0);
    EXPECT_EQ(l.RemoveTail(), 4);
    EXPECT_EQ(l.GetCount(), 2);
    l.RemoveAll();
    EXPECT_TRUE(l.IsEmpty());
    EXPECT_THROW(l.GetHead(), CInvalidArgException*);

    struct Item {
        int v;
    } items[3] = {{1}, {2}, {3}};
    CTypedPtrList<CPtrList, Item*> typed;
    for (auto& it : items) typed.AddTail(&it);
    int sum = 0;
    for (POSITION p = typed.GetHeadPosition(); p;) sum += typed.GetNext(p)->v;
    EXPECT_EQ(sum, 6);
    CStringList names;
    names.AddTail(CString(L"x"));
    names.AddTail(L"y");
    EXPECT_NE(names.Find(L"y"), nullptr);
}

TEST(CollectionsTest, MapsLookUpIterateAndRemove) {
    CMapStringToPtr m;
    int a = 1, b = 2;
    m[L"a"] = &a;
    m.SetAt(L"b", &b);
    m.SetAt(L"a", &b);
    void* p = nullptr;
    EXPECT_TRUE(m.Lookup(L"a", p));
    EXPECT_EQ(p, &b);
    EXPECT_FALSE(m.Lookup(L"A", p));  // keys compare exactly
    EXPECT_EQ(m.GetCount(), 2);
    CMap<int, int, CString, LPCWSTR> big;
    big.SetAt(0, L"");
    auto* first = big.PLookup(0);
    for (int i = 0; i < 1000; ++i) big.SetAt(i, CString(L'x', i % 7));
    EXPECT_EQ(big.PLookup(0), first);  // growing the table keeps the associations in place
    EXPECT_GT(big.GetHashTableSize(), 100u);
    int count = 0;
    for (POSITION pos = big.GetStartPosition(); pos;) {
        int k;
        CString v;
        big.GetNextAssoc(pos, k, v);
        EXPECT_EQ(v.GetLength(), k % 7);
        ++count;
    }
    EXPECT_EQ(count, 1000);
    EXPECT_TRUE(big.RemoveKey(500));
    EXPECT_FALSE(big.RemoveKey(500));
    EXPECT_EQ(big.GetCount(), 999);
    CMap<int, int, int, int> empty;
    EXPECT_EQ(empty.GetStartPosition(), nullptr);
}

// ---- run-time classes ----

class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(RuntimeClassTest, NamesKindsAndCreation) {
    CCircle c;
    CObject* o = &c;
    EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CObject)));
    CShape s;
    EXPECT_FALSE(s.IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, &s), nullptr);
    CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
    delete made;
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CCircle"), RUNTIME_CLASS(CCircle));
    EXPECT_STREQ(RUNTIME_CLASS(CDialog)->m_lpszClassName, "CDialog");
    EXPECT_TRUE(RUNTIME_CLASS(CWinApp)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
}

// ---- locks and threads ----

struct Shared {
    CCriticalSection cs;
    long counter = 0;
};

UINT AddMany(LPVOID p) {
    auto* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
        CSingleLock lock(&s->cs, TRUE);
        long v = s->counter;
        s->counter = v + 1;
    }
    return 7;
}

TEST(ThreadsTest, WorkersShareALockedCounter) {
    Shared s;
    CWinThread* threads[4];
    HANDLE handles[4];
    for (int i = 0; i < 4; ++i) {
        threads[i] = AfxBeginThread(AddMany, &s, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(threads[i], nullptr);
        threads[i]->m_bAutoDelete = FALSE;
        threads[i]->ResumeThread();
        handles[i] = threads[i]->m_hThread;
    }
    ASSERT_EQ(WaitForMultipleObjects(4, handles, TRUE, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(s.counter, 80000);
    for (CWinThread* t : threads) {
        DWORD code = 0;
        GetExitCodeThread(t->m_hThread, &code);
        EXPECT_EQ(code, 7u);
        delete t;
    }
}

TEST(ThreadsTest, SingleLockTimesOutOnAHeldMutexAndEvents) {
    CMutex m;
    CEvent held(FALSE, TRUE), release(FALSE, TRUE);
    struct Ctx {
        CMutex* m;
        CEvent* held;
        CEvent* release;
    } ctx{&m, &held, &release};
    CWinThread* t = AfxBeginThread(
        [](LPVOID p) -> UINT {
            auto* c = static_cast<Ctx*>(p);
            CSingleLock lock(c->m, TRUE);
            c->held->SetEvent();
            ::WaitForSingleObject(*c->release, 10000);
            return 0;
        },
        &ctx, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    CSingleLock mine(&m);
    EXPECT_FALSE(mine.Lock(50));
    EXPECT_FALSE(mine.IsLocked());
    release.SetEvent();
    EXPECT_TRUE(mine.Lock(10000));
    EXPECT_TRUE(mine.IsLocked());
    mine.Unlock();
    WaitForSingleObject(t->m_hThread, 10000);
    delete t;
}

TEST(ThreadsTest, UserInterfaceThreadRunsItsLoopUntilQuit) {
    static std::atomic<int> inits{0}, exits{0};
    class CUiThread : public CWinThread {
    public:
        BOOL InitInstance() override {
            ++inits;
            ::PostQuitMessage(3);
            return TRUE;
        }
        int ExitInstance() override {
            ++exits;
            return CWinThread::ExitInstance();
        }
    };
    CUiThread* t = new CUiThread;
    t->m_bAutoDelete = FALSE;
    ASSERT_TRUE(t->CreateThread());
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(inits.load(), 1);
    EXPECT_EQ(exits.load(), 1);
    delete t;
}

// ---- command routing without windows ----

class CBaseTarget : public CCmdTarget {
public:
    std::vector<std::string> log;
    virtual void OnVirtual() { log.push_back("base virtual"); }

protected:
    void OnOne() { log.push_back("base one"); }
    void OnTwo() { log.push_back("base two"); }
    void OnRange(UINT id) { log.push_back("range " + std::to_string(id)); }
    BOOL OnEx(UINT id) {
        log.push_back("ex " + std::to_string(id));
        return id == 300;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
    ON_COMMAND(100, &CBaseTarget::OnOne)
    ON_COMMAND(101, &CBaseTarget::OnTwo)
    ON_COMMAND(102, &CBaseTarget::OnVirtual)
    ON_COMMAND_RANGE(200, 209, &CBaseTarget::OnRange)
    ON_COMMAND_EX(300, &CBaseTarget::OnEx)
    ON_COMMAND_EX(301, &CBaseTarget::OnEx)
END_MESSAGE_MAP()

class CDerivedTarget : public CBaseTarget {
public:
    void OnVirtual() override { log.push_back("derived virtual"); }

protected:
    void OnTwoAgain() { log.push_back("derived two"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDerivedTarget, CBaseTarget)
    ON_COMMAND(101, &CDerivedTarget::OnTwoAgain)
END_MESSAGE_MAP()

TEST(CommandRoutingTest, DerivedMapOverridesOneEntryAndInheritsTheRest) {
    CDerivedTarget t;
    struct {
        UINT id;
        BOOL handled;
    } cases[] = {{100, TRUE}, {101, TRUE}, {102, TRUE}, {205, TRUE}, {210, FALSE}, {300, TRUE}, {301, FALSE}};
    for (const auto& c : cases) EXPECT_EQ(t.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr), c.handled) << c.id;
    EXPECT_EQ(t.log, (std::vector<std::string>{"base one", "derived two", "derived virtual", "range 205", "ex 300",
                                               "ex 301"}));
    AFX_CMDHANDLERINFO info{};
    EXPECT_TRUE(t.OnCmdMsg(100, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &t);
    EXPECT_EQ(t.log.size(), 6u);  // asking who handles it does not run it
}

// A message map on a class template.
template <class T>
class CTemplateTarget : public CCmdTarget {
public:
    T m_last{};

protected:
    void OnRange(UINT id) { m_last = T(id); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_TEMPLATE_MESSAGE_MAP(CTemplateTarget, T, CCmdTarget)
    ON_COMMAND_RANGE(10, 20, &CTemplateTarget::OnRange)
END_MESSAGE_MAP()

TEST(CommandRoutingTest, TemplateClassesHaveMessageMaps) {
    CTemplateTarget<long> t;
    EXPECT_TRUE(t.OnCmdMsg(15, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(t.m_last, 15);
    EXPECT_FALSE(t.OnCmdMsg(21, CN_COMMAND, nullptr, nullptr));
}

// A user-interface thread handles posted thread messages through its map.
class CWorkerUi : public CWinThread {
public:
    static std::atomic<long> s_sum;
    BOOL InitInstance() override { return TRUE; }

protected:
    void OnAdd(WPARAM wp, LPARAM) { s_sum += long(wp); }
    void OnStop(WPARAM, LPARAM) { ::PostQuitMessage(0); }
    DECLARE_MESSAGE_MAP()
};
std::atomic<long> CWorkerUi::s_sum{0};
BEGIN_MESSAGE_MAP(CWorkerUi, CWinThread)
    ON_THREAD_MESSAGE(WM_APP + 1, &CWorkerUi::OnAdd)
    ON_THREAD_MESSAGE(WM_APP + 2, &CWorkerUi::OnStop)
END_MESSAGE_MAP()

TEST(ThreadsTest, ThreadMessagesReachTheThreadsMap) {
    auto* t = new CWorkerUi;
    t->m_bAutoDelete = FALSE;
    ASSERT_TRUE(t->CreateThread());
    // The queue exists once the thread has called a message function: retry until accepted.
    for (int i = 0; i < 500 && !t->PostThreadMessage(WM_APP + 1, 2, 0); ++i) ::Sleep(10);
    EXPECT_TRUE(t->PostThreadMessage(WM_APP + 1, 40, 0));
    EXPECT_TRUE(t->PostThreadMessage(WM_APP + 2, 0, 0));
    ASSERT_EQ(::WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(CWorkerUi::s_sum.load(), 42);
    delete t;
}

}  // namespace

namespace {

// A thread the layer did not start ends with temporaries in its state: the
// clean-up at thread end runs and leaves the wrapped handles alone.
DWORD WINAPI MakeTemporary(LPVOID) {
    CGdiObject* temp = CGdiObject::FromHandle(::GetStockObject(BLACK_BRUSH));
    return temp && temp->m_hObject ? 0 : 1;
}

TEST(ThreadsTest, ForeignThreadEndsWithTemporaries) {
    // A temporary wrapper made on a plain Win32 thread.
    HANDLE h = ::CreateThread(nullptr, 0, MakeTemporary, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(::WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeThread(h, &code);
    ::CloseHandle(h);
    EXPECT_EQ(code, 0u);
    // The stock brush survives: temporaries never own what they wrap.
    LOGBRUSH lb{};
    EXPECT_EQ(::GetObjectW(::GetStockObject(BLACK_BRUSH), sizeof(lb), &lb), int(sizeof(lb)));
}

}  // namespace

TEST(CStringViews, PassesToStringViewParameters) {
    auto length = [](std::wstring_view v) { return v.size(); };
    CString s(L"abc");
    EXPECT_EQ(length(s), 3u);
    std::wstring copy(s);  // still through the plain pointer
    EXPECT_EQ(copy, L"abc");
}
