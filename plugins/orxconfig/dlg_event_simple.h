// The four simple event pages (disk error 1145, password error 1170, video
// loss 1171, video cover 1175): each edits one OrxEventLinkage of the shared
// event record and writes the whole record with its save button.
#pragma once
#include <cstddef>

#include "event_page.h"

class DlgEventLinkagePage : public DlgEventPage {
public:
    BOOL OnInitDialog() override;

protected:
    DlgEventLinkagePage(UINT templateId, CWnd* parent, int instance, int loginId, int outputs,
                        const EventPageTexts& texts, const char* className, size_t offset);
    afx_msg void OnSave();
    afx_msg void OnRestore();
    DECLARE_MESSAGE_MAP()

private:
    vistrel::orxcfg::OrxEventLinkage& Linkage();
    void ShowLinkage();
    size_t m_offset;
};

class DlgDiskError : public DlgEventLinkagePage {
public:
    DlgDiskError(CWnd* parent, int instance, int loginId, int outputs);
};
class DlgPSWError : public DlgEventLinkagePage {
public:
    DlgPSWError(CWnd* parent, int instance, int loginId, int outputs);
};
class DlgVideoLoss : public DlgEventLinkagePage {
public:
    DlgVideoLoss(CWnd* parent, int instance, int loginId, int outputs);
};
class DlgVideoMask : public DlgEventLinkagePage {
public:
    DlgVideoMask(CWnd* parent, int instance, int loginId, int outputs);
};
