// The V2 frame's form of the record stream page: one channel at a time, chosen
// in list 404, with its main-stream lists (shown, not editable), a three-step
// quality level per channel (QualityStep of the wide layout) and the channel's
// audio-recording switch (byte 5 of its 16-byte 0x502 record). The V2 frame
// holds it without a tree item. User-interface thread.
#pragma once
#include "new_stream_pages.h"

class CDlgDvrCfgPageRecordCodeStream : public CDlgDvrsetupNewRecordCodeStream {
    DECLARE_DYNAMIC(CDlgDvrCfgPageRecordCodeStream)
public:
    static constexpr int kRecordBytes = 16;
    static constexpr int kAudioSwitch = 5;
    CDlgDvrCfgPageRecordCodeStream();
    ~CDlgDvrCfgPageRecordCodeStream() override;

    CComboBox m_comboChannel;
    CComboBox m_comboLevel[CStreamLists::kRows];
    CButton m_checkAudio;
    BYTE m_record[kRecordBytes] = {};
    BYTE m_recordShadow[kRecordBytes] = {};
    int m_nRecordChannel = -1;  // the channel m_record belongs to; -1 none

    static int LevelId(int row) { return row == 0 ? IDC_V2_RSTREAM_LEVEL1 : 408 + row + 1; }
    BOOL OnInitDialog() override;

protected:
    int Selected() const { return m_comboChannel.GetSafeHwnd() ? m_comboChannel.GetCurSel() : -1; }
    int AudioChannels();
    bool ReadRecord(int channel);
    bool ReadAll();
    void ShowAll();
    void ShowChannel(int row);
    // The tables and the selected channel's record read together; a Set writes
    // the channel's record (its audio switch) and then the tables, each when changed.
    vistrel::newsetup::PageSteps Steps() override;
    afx_msg void OnSelchangeChannel();
    // Its controls keep the places OnInitDialog gave them: the wide form's grid stays off.
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()
};
