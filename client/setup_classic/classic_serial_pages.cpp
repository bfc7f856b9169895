// Serial-port and PTZ-decoder pages.
#include "classic_setup.h"
#include "client_seams.h"
#include "dremlib.h"
#include "lang_ids.h"
#include "vistrel_app.h"

using namespace vistrel::classic;
using vistrel::devcfg::ClassicSerialCfg;
namespace cfg = vistrel::cfg;

namespace {

// The control must exist on the page and be a combo box, as the cast is unchecked and callers do
// not test for null.
CComboBox* Combo(CWnd* page, int id) { return static_cast<CComboBox*>(page->GetDlgItem(id)); }

// Data bits, stop bits, parity and flow control: the same entries on both pages.
void FillLineCombos(CWnd* page, int data, int stop, int parity, int flow) {
    // The record keeps list positions, not the values shown: data-bits index 3 means 8 bits, and
    // stop-bits index 1 means 2. The order of entries here is therefore part of the record format.
    for (const wchar_t* t : {L"5", L"6", L"7", L"8"}) Combo(page, data)->AddString(t);
    for (const wchar_t* t : {L"1", L"2"}) Combo(page, stop)->AddString(t);
    for (int s : {lang::kNoneParityEntry0, lang::kOdd, lang::kEven}) Combo(page, parity)->AddString(GetLangString(s));
    for (int s : {lang::kNoneFlowControlEntry, lang::kSoftware, lang::kHardware})
        Combo(page, flow)->AddString(GetLangString(s));
}

// Must equal the entry counts added by FillLineCombos. Both pages use them as the range when they
// turn a record field into a selection.
constexpr int kDataBits = 4, kStopBits = 2, kParities = 3, kFlows = 3;

}  // namespace

// ---- serial port ----

BOOL CDlgDvrsetup232::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1330, lang::kBaudRateSerialPageLabel},
                  {1331, lang::kDataBitsSerialPageLabel},
                  {1332, lang::kStopBitsSerialPageLabel},
                  {1333, lang::kParitySerialPageLabel},
                  {1334, lang::kFlowControlSerialPageLabel},
                  {1335, lang::kPortUse}});
    for (int i = 0; i < kBaudCount; ++i) Combo(this, IDC_CSS_BAUD)->AddString(SerialBaudText(i).c_str());
    FillLineCombos(this, IDC_CSS_DATA, IDC_CSS_STOP, IDC_CSS_PARITY, IDC_CSS_FLOW);
    for (int s : {lang::kTransparentChannel, lang::kPTZControlPortUseEntry})
        Combo(this, IDC_CSS_USE)->AddString(GetLangString(s));
    // Steps through the resource ids from baud to port use, so these must stay consecutive and
    // each must be a combo box.
    for (int id = IDC_CSS_BAUD; id <= IDC_CSS_USE; ++id) Combo(this, id)->SetCurSel(0);
    return TRUE;
}

// Selects each entry from the index stored in m_record. The literal 2 is the number of port uses
// added in OnInitDialog.
void CDlgDvrsetup232::RecordToControls() {
    const auto& r = m_record;
    Combo(this, IDC_CSS_BAUD)->SetCurSel(ComboIndexOf(r.baudIndex, kBaudCount));
    Combo(this, IDC_CSS_DATA)->SetCurSel(ComboIndexOf(r.dataBitsIndex, kDataBits));
    Combo(this, IDC_CSS_STOP)->SetCurSel(ComboIndexOf(r.stopBitsIndex, kStopBits));
    Combo(this, IDC_CSS_PARITY)->SetCurSel(ComboIndexOf(r.parityIndex, kParities));
    Combo(this, IDC_CSS_FLOW)->SetCurSel(ComboIndexOf(r.flowControlIndex, kFlows));
    Combo(this, IDC_CSS_USE)->SetCurSel(ComboIndexOf(r.portUseIndex, 2));
}

bool CDlgDvrsetup232::ControlsToRecord() {
    auto& r = m_record;
    // Each present field value goes in beside the selection. ControlsToRecord refuses nothing on
    // this page.
    r.baudIndex = ComboValue(Combo(this, IDC_CSS_BAUD)->GetCurSel(), r.baudIndex);
    r.dataBitsIndex = ComboValue(Combo(this, IDC_CSS_DATA)->GetCurSel(), r.dataBitsIndex);
    r.stopBitsIndex = ComboValue(Combo(this, IDC_CSS_STOP)->GetCurSel(), r.stopBitsIndex);
    r.parityIndex = ComboValue(Combo(this, IDC_CSS_PARITY)->GetCurSel(), r.parityIndex);
    r.flowControlIndex = ComboValue(Combo(this, IDC_CSS_FLOW)->GetCurSel(), r.flowControlIndex);
    r.portUseIndex = ComboValue(Combo(this, IDC_CSS_USE)->GetCurSel(), r.portUseIndex);
    return true;
}

bool CDlgDvrsetup232::WriteRecord(int item) {
    // The length sent is kWriteBytes, set by the record type, and not sizeof m_record as a generic
    // write might assume.
    return SetConfig(ClassicSerialCfg::kSetCommand, item, &m_record, ClassicSerialCfg::kWriteBytes);
}

// ---- PTZ decoder ----

BEGIN_MESSAGE_MAP(CDlgDvrSetupPtz, CClassicCfgPage)
    ON_CBN_SELCHANGE(IDC_CSZ_CHANNEL, &CDlgDvrSetupPtz::OnChannelChanged)
END_MESSAGE_MAP()

BOOL CDlgDvrSetupPtz::OnInitDialog() {
    CDialog::OnInitDialog();
    SetLangTexts({{1448, lang::kChannelLabels},
                  {1449, lang::kBaudRateDecoderPageLabel},
                  {1450, lang::kDataBitsDecoderPageLabel},
                  {1451, lang::kStopBitsDecoderPageLabel},
                  {1452, lang::kParityDecoderPageLabel},
                  {1453, lang::kFlowControlDecoderPageLabel},
                  {1454, lang::kProtocolDecoderPageLabel},
                  {1455, lang::kAddressDecoderPageLabel}});
    const _SERVER_INFO__* device = Device();
    const int channels = device ? ReportedChannelCount(device) : 0;
    const CString name = GetLangString(lang::kChannelNamePrefixS);
    for (int n = 1; n <= channels; ++n) {
        CString s;
        s.Format(L"%s %02d", name.GetString(), n);
        Combo(this, IDC_CSZ_CHANNEL)->AddString(s);
    }
    // RecordToControls limits the index with kBaudCount, so g_BaudRates must hold that many
    // entries.
    for (const wchar_t* baud : g_BaudRates) Combo(this, IDC_CSZ_BAUD)->AddString(baud);
    FillLineCombos(this, IDC_CSZ_DATA, IDC_CSZ_STOP, IDC_CSZ_PARITY, IDC_CSZ_FLOW);
    // The protocol combo is left out because its entries come from the device later, in
    // ReadBeforeRefresh.
    for (int id : {IDC_CSZ_CHANNEL, IDC_CSZ_BAUD, IDC_CSZ_DATA, IDC_CSZ_STOP, IDC_CSZ_PARITY, IDC_CSZ_FLOW})
        Combo(this, id)->SetCurSel(0);
    return TRUE;
}

bool CDlgDvrSetupPtz::ReadScratch(int item) {
    m_scratch = m_record;  // the decoder record is read over the last one, not zeroed
    // Reading into m_scratch leaves m_record as it was if the request fails.
    return GetConfig(vistrel::devcfg::ClassicDecoderCfg::kGetCommand, item, &m_scratch, sizeof m_scratch);
}

// Fetches the device's protocol list and rebuilds the combo from it. This has to happen before
// RecordToControls, which looks up the record's protocol in m_protocols. Returns false, after a
// message, if there is no device or the request fails.
bool CDlgDvrSetupPtz::ReadBeforeRefresh() {
    _SERVER_INFO__* d = Device();
    std::memset(&m_protocols, 0, sizeof m_protocols);
    if (!d || !DVR_GetPTZProtocol(d->Instance, d->LoginID, &m_protocols)) {
        // Cleared a second time because a failed call may already have written part of the list.
        std::memset(&m_protocols, 0, sizeof m_protocols);
        Combo(this, IDC_CSZ_PROTOCOL)->ResetContent();  // no entry may stand for a type the list no longer holds
        ClientDialogs().showMessageBox(GetLangString(lang::kFailedGetPTZProtocol), CString(), MB_OK);
        return false;
    }
    CComboBox* protocol = Combo(this, IDC_CSZ_PROTOCOL);
    protocol->ResetContent();
    for (size_t i = 0; i < m_protocols.Count(); ++i) {
        // Entries must stay in the order of m_protocols, since the selection is later looked up in
        // that list. The combo must therefore not sort.
        const int at = protocol->AddString(cfg::ReadGbk(m_protocols.entries[i].name).c_str());
        protocol->SetItemData(at, m_protocols.entries[i].type);
    }
    return true;
}

void CDlgDvrSetupPtz::OnChannelChanged() {
    const int sel = Combo(this, IDC_CSZ_CHANNEL)->GetCurSel();
    if (sel < 0) return;
    m_nChannel = sel;
    ReadCurrentItem();
}

void CDlgDvrSetupPtz::RecordToControls() {
    const auto& r = m_record;
    Combo(this, IDC_CSZ_BAUD)->SetCurSel(ComboIndexOf(r.baudIndex, kBaudCount));
    Combo(this, IDC_CSZ_DATA)->SetCurSel(ComboIndexOf(r.dataBitsIndex, kDataBits));
    Combo(this, IDC_CSZ_STOP)->SetCurSel(ComboIndexOf(r.stopBitsIndex, kStopBits));
    Combo(this, IDC_CSZ_PARITY)->SetCurSel(ComboIndexOf(r.parityIndex, kParities));
    Combo(this, IDC_CSZ_FLOW)->SetCurSel(ComboIndexOf(r.flowControlIndex, kFlows));
    // The record holds a protocol type, not a list position, so it is looked up in the list last
    // read from the device.
    Combo(this, IDC_CSZ_PROTOCOL)->SetCurSel(ProtocolIndexOf(m_protocols, r.protocol));
    CString address;
    address.Format(L"%d", int(r.address));
    SetDlgItemText(IDC_CSZ_ADDRESS, address);
}

bool CDlgDvrSetupPtz::ControlsToRecord() {
    uint32_t address = 0;
    // Checked before any field is touched, so a refused address leaves m_record unchanged. The
    // upper bound 65535 is the largest uint16_t, so the cast below loses nothing.
    if (!ReadNumber(IDC_CSZ_ADDRESS, 0, 65535, &address)) return false;
    auto& r = m_record;
    r.baudIndex = ComboValue(Combo(this, IDC_CSZ_BAUD)->GetCurSel(), r.baudIndex);
    r.dataBitsIndex = ComboValue(Combo(this, IDC_CSZ_DATA)->GetCurSel(), r.dataBitsIndex);
    r.stopBitsIndex = ComboValue(Combo(this, IDC_CSZ_STOP)->GetCurSel(), r.stopBitsIndex);
    r.parityIndex = ComboValue(Combo(this, IDC_CSZ_PARITY)->GetCurSel(), r.parityIndex);
    r.flowControlIndex = ComboValue(Combo(this, IDC_CSZ_FLOW)->GetCurSel(), r.flowControlIndex);
    // Turns the list position back into a protocol type. The stored type is passed along with the
    // selection.
    r.protocol = ProtocolToStore(m_protocols, Combo(this, IDC_CSZ_PROTOCOL)->GetCurSel(), r.protocol);
    r.address = uint16_t(address);
    return true;
}
