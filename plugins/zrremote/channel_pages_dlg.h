// The channel pages "Display settings" (name and time stamp on the picture,
// picture adjustments), "Video config" (compression with the device's
// abilities) and "Record config" (the weekly recording plan), and the disk
// page. Record mapping is in zrremote/channel_pages.h; these classes move
// values between it and the controls. Dialog thread only.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <memory>

#include "remote_page.h"
#include "resource.h"
#include "vistrel/devcfg/classic_picture.h"
#include "vistrel/devcfg/remote_records.h"
#include "zrremote/channel_pages.h"

// A page with a channel list: the channel argument is first channel + position.
class CChannelPage : public CRemotePage {
public:
    using CRemotePage::CRemotePage;

protected:
    LONG ChannelArg() const;
    // "Camera%d" for first + 0 .. first + count - 1; the first item selected, position 0.
    void FillChannels(CComboBox& list, int first);
    // Whether the record is the shown channel's as read; Set is enabled only then.
    void SetRead(bool read);
    int m_nPosition = 0;
    // The record was read for the shown channel: until then a cleared record or
    // another channel's is never written.
    bool m_bRead = false;
};

class CDlgChanParaDisplay : public CChannelPage {
public:
    CDlgChanParaDisplay() : CChannelPage(IDD_CHANPARA_DISPLAY) {}
    int RefreshPage() override;

    CComboBox m_cbChannel, m_cbTimeFormat, m_cbDateFormat;
    CSliderCtrl m_Brightness, m_Contrast, m_Saturation, m_Hue;
    vistrel::devcfg::RemoteDisplayCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnChannel();
    void OnShowName();
    void OnShowTime();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void ReadConfig(int index);
    void Show(const zrremote::DisplayView& v);
    zrremote::DisplayView Taken();
    void EnableAll(BOOL enable);
};

class CDlgChanParaVideo : public CChannelPage {
public:
    CDlgChanParaVideo();
    int RefreshPage() override;

    CComboBox m_cbChannel, m_cbStreamType, m_cbStreamMode, m_cbResolution, m_cbFrameRate, m_cbBitRateType,
        m_cbMaxBitRate, m_cbVideoFormat, m_cbAudioFormat, m_cbQuality;
    vistrel::devcfg::RemoteCompressionCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnChannel();
    void OnStreamType();
    void OnBitRateType();
    void OnMaxBitRate();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void ReadConfig(int index);
    void ShowStreamBlock();
    // The block of the selected stream type; -1 when none.
    int BlockIndex();
    zrremote::StreamView Taken();
    std::unique_ptr<uint8_t[]> m_Reply;  // the abilities reply, DVR_COMPRESSION_ABILITY_SIZE bytes
    zrremote::Abilities m_Abilities;
};

class CDlgChanParaRecord : public CChannelPage {
public:
    CDlgChanParaRecord() : CChannelPage(IDD_CHANPARA_RECORD) {}
    int RefreshPage() override;

    CComboBox m_cbChannel, m_cbDay, m_cbAllDayMode, m_cbPreRecord, m_cbDelay;
    vistrel::devcfg::RecordCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnChannel();
    void OnDay();
    void OnAllDay();
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    int ReadConfig(int index);
    void ShowRecordDay();
    void EnablePeriods(bool allDay);
    CComboBox& Mode(int k);
    int m_nDay = 0;
};

class CDlgDiskManagementDiskPara : public CRemotePage {
public:
    CDlgDiskManagementDiskPara() : CRemotePage(IDD_DISK_PARA) {}
    int RefreshPage() override;

    CListCtrl m_List;
    vistrel::devcfg::RemoteDiskCfg m_Record = {};
    LONG m_lFormatResult = -1;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnFormat();
    DECLARE_MESSAGE_MAP()
};
