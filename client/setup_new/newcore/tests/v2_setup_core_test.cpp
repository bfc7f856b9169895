/*
 * Checks the V2 tree and status rules as plain functions, without a window or a device. Shape
 * flattens a tree into one string, so a single comparison covers the order, nesting and text
 * numbers of all items. Facts gives the baseline that each case alters in one or two fields. The
 * status test replaces the language table by a function that prints the string number, so its
 * expectations do not depend on a language.
 */
#include "v2_setup_core.h"

#include <gtest/gtest.h>

#include <string>

using namespace vistrel::newsetup;

namespace {

// "765[765 884 775 789] 329[797 800 913] ..." with "-" after an item without a page.
std::string Shape(const std::vector<V2Branch>& tree) {
    // Only the presence of a page shows in the string, not which page it is; the pages of branches
    // are compared in GroupsShowTheirFirstChildsPage.
    std::string s;
    for (const auto& b : tree) {
        if (!s.empty()) s += ' ';
        s += std::to_string(b.text) + (b.page == V2Page::None ? "-" : "") + '[';
        for (size_t i = 0; i < b.children.size(); ++i) {
            if (i) s += ' ';
            s += std::to_string(b.children[i].text) + (b.children[i].page == V2Page::None ? "-" : "");
        }
        s += ']';
    }
    return s;
}

V2TreeFacts Facts() {
    V2TreeFacts f;
    // The builder compares the code with 5400 alone and only for a listed model, so 5000 stands
    // for any other model.
    f.modelCode = 5000;
    return f;
}

}  // namespace

TEST(V2SetupTree, FormsByGroupTimeModeAndModel) {
    // This middle part is the same in every full form; the cases differ only before and after it.
    const std::string tail = " 801[827 993] 995[] 996[846 851]";
    const std::string full = "765[765 884 775 789] 329[797 800 913]" + tail + " 842[] 858[] 591[]";
    // The "listed" case sets the sensor flag and still expects no 997, because a listed model goes
    // by its code, here 5000. "listed 5400" leaves the flag off and does get 997.
    struct Case {
        const char* name;
        V2TreeFacts facts;
        std::string shape;
    } cases[] = {
        {"no marker", Facts(), full},
        {"group 4 without marker", [] { auto f = Facts(); f.group = 4; return f; }(), full},
        {"marker, group 2", [] { auto f = Facts(); f.rightsMarker = true; f.group = 2; return f; }(), full},
        {"marker, group 4", [] { auto f = Facts(); f.rightsMarker = true; f.group = 4; return f; }(), "765[884]"},
        {"time mode 2", [] { auto f = Facts(); f.utcTimes = true; return f; }(),
         "765[765 884 775] 329[797 800 913]" + tail + " 842[] 858[] 591[]"},
        {"listed", [] { auto f = Facts(); f.listedModel = true; f.sensorAlarms = true; return f; }(),
         "765[765 884 775 789] 329[797]" + tail + " 842-[855-] 858[] 591[]"},
        {"listed 5400", [] { auto f = Facts(); f.listedModel = true; f.modelCode = 5400; return f; }(),
         "765[765 884 775 789] 329[797]" + tail + " 997[845 846 851] 842-[855-] 858[] 591[]"},
        {"sensor flag", [] { auto f = Facts(); f.sensorAlarms = true; return f; }(),
         "765[765 884 775 789] 329[797 800 913]" + tail + " 997[845 846 851] 842[] 858[] 591[]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shape(BuildV2Tree(c.facts)), c.shape) << c.name;
}

TEST(V2SetupTree, GroupsShowTheirFirstChildsPage) {
    auto f = Facts();
    f.sensorAlarms = true;
    for (const auto& b : BuildV2Tree(f))
        if (!b.children.empty()) {
            EXPECT_EQ(b.page, b.children.front().page) << b.text;
        }
    auto restricted = BuildV2Tree([] { auto r = Facts(); r.rightsMarker = true; r.group = 4; return r; }());
    // The restricted branch keeps title 765 but has 884 as its only child, so it opens User and
    // not DevInfo as in the full tree.
    EXPECT_EQ(restricted.front().page, V2Page::User);
}

TEST(V2SetupStatus, TextsByDirectionAndResult) {
    auto lang = [](int n) { return L"<" + std::to_wstring(n) + L">"; };
    // Indexed by direction. 3 is none of the directions the composer knows, so nothing precedes
    // the first blank.
    const std::wstring head[] = {L"<244> T ", L"<243> T ", L"<751> T ", L" T "};
    const std::wstring tail[] = {L"<242>", L"<240>", L"<241>", L"<238>", L"<239><970>", L"<970>"};
    for (int d = 0; d <= 3; ++d) {
        for (int r = 0; r <= 5; ++r) {
            V2StatusLine s = ComposeV2Status(d, r, L"T", lang);
            EXPECT_EQ(s.text, head[d] + tail[r]) << d << "," << r;
            EXPECT_EQ(s.buttons, V2Buttons::Enable);
        }
        // A result without a text, here 7, ends the line after the blank behind the title.
        V2StatusLine other = ComposeV2Status(d, 7, L"T", lang);
        EXPECT_EQ(other.text, head[d]) << d;
        V2StatusLine hidden = ComposeV2Status(d, 6, L"T", lang);
        EXPECT_EQ(hidden.text, L"");
        EXPECT_EQ(hidden.buttons, V2Buttons::Hide);
    }
}
