// DlgMotionDetect (dialog 1173): the motion detection page. Shows one
// channel's motion block of the shared event record, or under "all" the
// linkage it spreads over every block; opens the area editor, copies a block
// to other channels and writes the record.
#pragma once
#include "event_page.h"

class DlgMotionDetect : public DlgEventPage {
public:
    DlgMotionDetect(CWnd* parent, int instance, int loginId, int channels, int outputs, int spot);
    BOOL OnInitDialog() override;
    // store: controls into block index (every block under "all"); else the block into the controls.
    void ExchangeChannel(bool store, int index);

protected:
    afx_msg void OnChannelChange();
    afx_msg void OnAllChannels();
    afx_msg void OnChannelBox(UINT id);
    afx_msg void OnDetectAll();
    afx_msg void OnArea();
    afx_msg void OnCopy();
    afx_msg void OnSave();
    afx_msg void OnRestore();
    DECLARE_MESSAGE_MAP()

private:
    int m_nChannels;
    int m_bSpot;
    int m_nCurrent = 0;
};
