// DlgRecordGeneral (dialog 1146): the recording page. Keeps its own copy of
// OrxRecordCfg (read when first shown, written by Save): per channel the
// quality, resolution, frame rates, audio and a week of hourly modes painted
// on a grid; device-wide the cyclic overwrite and the overlay switch. Reads
// OrxSystemCfg for the video standard the frame rates follow.
#pragma once
#include <cstdint>

#include "event_page.h"
#include "grid_static.h"

class DlgRecordGeneral : public DlgPageBase {
public:
    DlgRecordGeneral(CWnd* parent, int instance, int loginId, int channels, int audioIn, uint32_t boardType,
                     uint32_t resolutionMask);
    ~DlgRecordGeneral() override;
    BOOL OnInitDialog() override;
    void ExchangeChannel(bool store, int channel);
    void FillFrameRates(int resolutionIndex, int videoStandard);

    static constexpr int kGridLeft = 50, kGridTop = 224, kGridWidth = 438, kGridHeight = 145;

protected:
    afx_msg void OnChannelChange();
    afx_msg void OnResolutionChange();
    afx_msg void OnMode(UINT id);
    afx_msg void OnCopyDay();
    afx_msg void OnCopy();
    afx_msg void OnSave();
    afx_msg void OnRestore();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    bool ReadRecord();
    void Notice(LPCWSTR text, UINT style);
    void PlaceGridLabels();

    int m_instance;
    int m_loginId;
    int m_nChannels;
    int m_audioIn;
    uint32_t m_boardType;
    uint32_t m_resolutionMask;
    int m_nCurrent = 0;
    vistrel::orxcfg::OrxRecordCfg m_record{};
    int m_nRateIndex = 1;  // resolution index the frame-rate list was built for
    int m_videoStandard = 1;
    uint8_t m_paintValue = 0;
    int m_nLastHour = -1;
    int m_nLastDay = -1;
    DremlibConfigCalls m_calls;
    GridStatic m_grid;
    HBRUSH m_legend[4] = {};
    HBRUSH m_gridBrush = nullptr;
};
