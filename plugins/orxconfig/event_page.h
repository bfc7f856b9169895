// DlgEventPage: what the six event pages share. The load of the shared event
// record (read once per plug-in call; later pages start from the saved copy),
// its write, the page's four message texts, and the linkage controls every
// event page has (outputs, buzzer, e-mail, working time). Also small helpers
// over dialog controls used by the event and recording pages.
// User-interface thread only.
#pragma once
#include <cstdint>

#include "page_base.h"

struct EventPageTexts {
    LPCWSTR caption;
    LPCWSTR readFailed;
    LPCWSTR saved;
    LPCWSTR saveFailed;
};

class DlgEventPage : public DlgPageBase {
public:
    DlgEventPage(UINT templateId, CWnd* parent, int instance, int loginId, int outputs, const EventPageTexts& texts,
                 const char* className);

protected:
    // Base initialisation, translation, restore button hidden, working-time list.
    void InitEventPage();
    // The shared load: true with the working copy usable and both buttons enabled;
    // false after the read-failure or version message with both buttons disabled.
    bool LoadEventRecord();
    // Reads the record again into the working copy only (restore).
    bool RereadEventRecord();
    // Writes the working copy; refreshes the saved copy and reports.
    void WriteEventRecord();
    void Notice(LPCWSTR text, UINT style);
    void EnableSaveButtons(bool enable);
    // Output boxes beyond the device's outputs are disabled (they keep showing their bits).
    void DisableMissingOutputs();
    void ShowOutputs(uint32_t mask);
    uint32_t CheckedOutputs() const;

    int m_instance;
    int m_loginId;
    int m_nOutputs;
    EventPageTexts m_texts;
    const char* m_className;
    DremlibConfigCalls m_calls;
};

// Control helpers over a dialog's HWND.
int ComboAdd(CWnd* dlg, int id, LPCWSTR text, DWORD_PTR data = 0);
int ComboSel(CWnd* dlg, int id);                 // CB_ERR (-1) when none
void ComboSelect(CWnd* dlg, int id, int index);  // an index outside the list clears the selection
DWORD_PTR ComboData(CWnd* dlg, int id, int index);
int ComboCount(CWnd* dlg, int id);
void ComboClear(CWnd* dlg, int id);
bool Checked(CWnd* dlg, int id);
void SetCheck(CWnd* dlg, int id, bool on);
void EnableItem(CWnd* dlg, int id, bool enable);
// The working-time list (EventWorkTime) with its seconds as item data, item 0 selected.
void FillWorkTime(CWnd* dlg);
// Box 1018 checked exactly when the first channels record boxes are all checked.
void SyncAllChannelsBox(CWnd* dlg, int channels);
// Each of the first channels record boxes takes the state of box 1018.
void SpreadAllChannelsBox(CWnd* dlg, int channels);
// Record boxes 1019 onward: shows the first channels bits; the mask of all 16 boxes.
void ShowRecordBoxes(CWnd* dlg, int channels, uint32_t mask);
uint32_t CheckedRecordBoxes(CWnd* dlg);
