// DlgSelChnnel (dialog 1148): the modal channel picker behind the "copy to"
// buttons. The caller presets m_dwSelMask with the source's bit, runs it and
// on IDOK reads the mask (bit k = channel k+1; the source bit stays set).
#pragma once
#include <cstdint>

#include "afxwin.h"

class DlgSelChnnel : public CDialog {
public:
    DlgSelChnnel(CWnd* parent, int channels);
    BOOL OnInitDialog() override;
    void OnOK() override;

    uint32_t m_dwSelMask = 0;

protected:
    afx_msg void OnSelectAll();
    afx_msg void OnChannelBox(UINT id);
    DECLARE_MESSAGE_MAP()

private:
    int m_nChannels;
};
