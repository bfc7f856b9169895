// The remote-parameter plug-in's portable core: the page table of the
// configuration dialog, the input checks shared by the pages (IPv4 and e-mail
// texts, the eight-period schedule) and the texts of the page services.
//
// Standard C++ only; called by the plug-in's dialogs on the dialog's thread
// and by the native tests. Stateless.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zrremote {

// ---- Page table ------------------------------------------------------------

struct PageEntry {
    int number;      // 11..61; a group's own number is number / 10
    int templateId;  // dialog template of the page
    const wchar_t* item;
};
struct PageGroup {
    int number;  // 1..6
    const wchar_t* item;
    int firstLeaf;  // index into kPages
    int leafCount;
};
// The 21 pages in member (and creation) order.
constexpr int kPageCount = 21;
extern const PageEntry kPages[kPageCount];
// The six groups in tree order with their leaves (tree order differs from member order).
constexpr int kGroupCount = 6;
extern const PageGroup kGroups[kGroupCount];
extern const int kTreeLeaves[kPageCount];  // kPages indexes in tree order

// The page a tree item's data selects: a group number N (1-6) selects N * 10 + 1;
// 0 when the data names no page.
int PageForItemData(intptr_t data);
// Index into kPages of a page number; -1 when none.
int PageIndex(int number);

constexpr int kFirstPage = 11;

// ---- Message texts ---------------------------------------------------------

constexpr const wchar_t* kNotLoggedIn = L"Have not logined";

// ---- Checks ------------------------------------------------------------------

// Decimal conversion as the pages do it: optional blanks, sign, leading
// digits; no digits gives 0. Saturates instead of overflowing.
long long LeadingNumber(std::string_view text);
long long LeadingNumber(std::wstring_view text);

// 1 when text is empty or four numbers 0-255 with exactly three dots (digits,
// dots and spaces only, at most 19 characters); else 0.
int IsValidIPv4(std::string_view text);
// One at sign not first, a dot at least two past it, 2-4 characters after the
// last dot, printable non-blank ASCII, at most 64 characters.
bool IsValidEmail(std::string_view text);

// The 32 edits of one day's eight periods: period k (0-7) has start hour,
// start minute, end hour, end minute at 4k .. 4k + 3.
using PeriodTexts = std::array<std::wstring, 32>;
// nullptr when the periods pass, else the one message to show.
const wchar_t* CheckSchedulePeriods(const PeriodTexts& edits);

}  // namespace zrremote
