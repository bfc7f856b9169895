// DlgAlarmInput (dialog 1172): the alarm input page. Shows one input's block
// of the shared event record (record channels, outputs, buzzer, e-mail, PTZ
// preset range, switch channels, sensor type, working time), copies it to
// other inputs and writes the record.
#pragma once
#include "event_page.h"

class DlgAlarmInput : public DlgEventPage {
public:
    DlgAlarmInput(CWnd* parent, int instance, int loginId, int channels, int inputs, int outputs, int spot);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // store: controls into the block of input index; else the block into the controls.
    // Storing returns false when a box is refused; the block then stays as it was.
    bool ExchangeInput(bool store, int index);

protected:
    afx_msg void OnInputChange();
    afx_msg void OnAllChannels();
    afx_msg void OnChannelBox(UINT id);
    afx_msg void OnStartPresetChange();
    afx_msg void OnEndPresetChange();
    afx_msg void OnCopy();
    afx_msg void OnSave();
    afx_msg void OnRestore();
    DECLARE_MESSAGE_MAP()

private:
    void CheckPreset(int id, CString& lastGood);

    int m_nChannels;
    int m_nInputs;
    int m_bSpot;
    int m_nCurrent = 0;
    int m_nStartPreset = 0;
    int m_nEndPreset = 0;
    CString m_lastStart;
    CString m_lastEnd;
};
