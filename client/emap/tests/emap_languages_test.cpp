// The e-map page (map tree, tool bar, a map with its pins, the e-map device tree), its
// four dialogs and its menus once per shipped language: a screenshot of each
// (screenshots\languages\NAME-LANGUAGE.png) and the text checks (every text fits its
// control; a Chinese screen has no English fallback and draws Chinese glyphs).
#include "menu_look.h"
#include "modal_look.h"
#include "emap_fixture.h"

using namespace emaptest;

namespace {

class EmapLanguages : public EmapTest, public ::testing::WithParamInterface<rig::ShotLanguage> {
protected:
    void SetUp() override {
        languageFile_ = clientlang::FileName(GetParam());
        theApp.m_nLanguage = GetParam().code;
        EmapTest::SetUp();
        // The seeded maps, devices and pins are shown by their names.
        check_ = clientlang::KeptTexts({L"Site", L"Floor", L"Annex", L"Gate", L"Yard", L"CH01", L"Door", L"Cam",
                                        L"Gate CH01", L"Gate Door", L"To floor"});
    }
    void TearDown() override {
        EmapTest::TearDown();
        languageFile_ = L"English.xml";
        theApp.m_nLanguage = 0;
    }
    void Look(HWND window, const std::wstring& shot) { clientlang::Look(window, shot, GetParam(), check_); }
    void LookModal(CDialog& dlg, const std::wstring& shot) { clientlang::LookModal(dlg, shot, GetParam(), check_); }
    rig::TextCheck check_;
};

}  // namespace

TEST_P(EmapLanguages, PageAndItsDialogs) {
    Show(site_);
    Look(page_.m_hWnd, L"emap-page");

    CDlgMapCfgHotArea area;
    area.m_nEdit = 0;
    LookModal(area, L"emap-hot-area");
    CDlgMapCfgHotPoint point;
    point.m_strName = point.m_strInitialName = L"Gate CH01";
    point.m_strChannel = L"Gate CH01";
    LookModal(point, L"emap-hot-point");
    CDlgMapPicCfgAdd add;
    add.m_strParentName = L"Site";
    LookModal(add, L"emap-map-add");
    CDlgMapCfgPicName rename;
    rename.m_strName = rename.m_strInitialName = L"Annex";
    LookModal(rename, L"emap-map-rename");
}

// The right-click menus of a hot point, a hot area, the map picture, and of the tree's root
// and a map in it, shown as the operator sees them.
TEST_P(EmapLanguages, Menus) {
    CMapView::s_pfnTrackMenu = [](CMenu* menu, CPoint at, CWnd* owner) {
        menu->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, owner);
    };
    Show(site_);
    const CPoint picture(view_->m_rcPicture.right - 5, view_->m_rcPicture.bottom - 5);
    const struct {
        CPoint at;
        const wchar_t* shot;
    } onMap[] = {
        {Centre(Pin(0, ch01Pin_)), L"emap-hot-point-menu"},
        {Centre(Pin(1, area_)), L"emap-hot-area-menu"},
        {picture, L"emap-picture-menu"},
    };
    for (const auto& m : onMap)
        clientlang::LookMenuOf([&] { view_->OnMapMouse(WM_RBUTTONUP, m.at); }, m.shot, GetParam(), check_);
    CRect root, map;
    tree_->GetItemRect(tree_->GetRootItem(), &root, TRUE);
    tree_->GetItemRect(MapItem(annex_), &map, TRUE);
    clientlang::LookMenuOf([&] { page_.m_dlgPicture.RightClickAt(root.CenterPoint()); }, L"emap-tree-root-menu",
                           GetParam(), check_);
    clientlang::LookMenuOf([&] { page_.m_dlgPicture.RightClickAt(map.CenterPoint()); }, L"emap-tree-map-menu",
                           GetParam(), check_);
}

INSTANTIATE_TEST_SUITE_P(Each, EmapLanguages, ::testing::ValuesIn(clientlang::kLanguages), clientlang::ParamName);
