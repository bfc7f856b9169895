/*
 * Lets the user edit the device's two port numbers and run its bandwidth and test-mode commands.
 * Each page hands over its work as a list of steps in the order load, show, take, compare, save
 * and report. On the ports page a record travels from the device to m_cfg and the edits and back
 * again, while m_shadow keeps the last state known to be on the device, so that a change can be
 * detected. The bandwidth page leaves most steps empty, because its button handlers talk to the
 * device directly.
 */
#include "new_net_pages.h"

#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

// ---- Ports

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetAdvanced, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetAdvanced, CNewSetupPage)
END_MESSAGE_MAP()

void CDlgDvrsetupNewNetAdvanced::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_HTTP_PORT, m_editHttpPort);
    DDX_Control(pDX, IDC_NEW_SERVER_PORT, m_editServerPort);
}

BOOL CDlgDvrsetupNewNetAdvanced::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the edit objects to their windows.
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_HTTP_LABEL, GetLangString(lang::kHTTPPortAdvancedNetworkPage));
    SetDlgItemText(IDC_NEW_SERVER_LABEL, GetLangString(lang::kServerPortAdvancedNetworkPage));
    for (CQdEdit* e : {&m_editHttpPort, &m_editServerPort}) {
        e->m_nInputMode = 0;
        // Five digits are enough for 65535, but 99999 also fits, so the range is still checked by
        // ParsePort in ControlsToRecord.
        e->m_nMaxLength = 5;
    }
    return TRUE;
}

int CDlgDvrsetupNewNetAdvanced::LoadPortCfg() {
    if (!NewCfgGet(Device(), NewNetPortCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg)) {
        // The read goes straight into the working copy, so whatever a failed call left there is
        // replaced by the last good record. Otherwise the page could look changed without any user
        // input.
        m_cfg = m_shadow;
        return 0;
    }
    m_shadow = m_cfg;
    return 1;
}

void CDlgDvrsetupNewNetAdvanced::RecordToControls() {
    CString t;
    t.Format(L"%d", int(m_cfg.httpPort));
    m_editHttpPort.SetWindowText(t);
    t.Format(L"%d", int(m_cfg.serverPort));
    m_editServerPort.SetWindowText(t);
}

bool CDlgDvrsetupNewNetAdvanced::ControlsToRecord() {
    CString http, server;
    m_editHttpPort.GetWindowText(http);
    m_editServerPort.GetWindowText(server);
    uint16_t httpPort = 0, serverPort = 0;
    // Both ports are parsed into locals before either is stored. With 8000 in the first edit and
    // 70000 in the second, the function returns false and m_cfg keeps both old ports. The shadow
    // values are passed because a 0 is acceptable only where the device already held one.
    if (!ParsePort(http.GetString(), m_shadow.httpPort, &httpPort) ||
        !ParsePort(server.GetString(), m_shadow.serverPort, &serverPort))
        return false;
    m_cfg.httpPort = httpPort;
    m_cfg.serverPort = serverPort;
    return true;
}

PageSteps CDlgDvrsetupNewNetAdvanced::Steps() {
    return {[this] { return LoadPortCfg() != 0; },
            [this] { RecordToControls(); },
            [this] { return ControlsToRecord(); },
            [this] { return m_cfg.httpPort != m_shadow.httpPort || m_cfg.serverPort != m_shadow.serverPort; },
            [this] {
                // The whole record is written, so fields without a control go back as they were
                // read.
                if (!NewCfgSet(Device(), NewNetPortCfg::kCommand, kNewDeviceWide, &m_cfg, sizeof m_cfg))
                    return int(kCfgFailure);
                m_shadow = m_cfg;
                return int(kCfgSuccess);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

// ---- Bandwidth

void(WINAPI* CDlgDvrsetupNewBandwidthSpeed::s_pfnSleep)(DWORD) = ::Sleep;

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewBandwidthSpeed, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewBandwidthSpeed, CNewSetupPage)
    ON_BN_CLICKED(IDC_NEW_SPEED_START, &CDlgDvrsetupNewBandwidthSpeed::OnStartSpeedTest)
    ON_BN_CLICKED(IDC_NEW_DVR_TEST_START, &CDlgDvrsetupNewBandwidthSpeed::OnStartDeviceTest)
    ON_BN_CLICKED(IDC_NEW_DVR_TEST_STOP, &CDlgDvrsetupNewBandwidthSpeed::OnStopDeviceTest)
END_MESSAGE_MAP()

BOOL CDlgDvrsetupNewBandwidthSpeed::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NEW_SPEED_LABEL, GetLangString(lang::kBandwidthTest));
    SetDlgItemText(IDC_NEW_SPEED_START, GetLangString(lang::kStartTest));
    SetDlgItemText(IDC_NEW_SPEED_RESULT, L"");
    return TRUE;
}

void CDlgDvrsetupNewBandwidthSpeed::ShowResult(const CString& text) {
    SetDlgItemText(IDC_NEW_SPEED_RESULT, text);
    if (CWnd* result = GetDlgItem(IDC_NEW_SPEED_RESULT)) {
        // Invalidate only marks the control, while UpdateWindow paints it at once. The speed test
        // blocks the thread that would otherwise paint, so without this no text would appear until
        // the test had ended.
        result->Invalidate();
        result->UpdateWindow();
    }
}

void CDlgDvrsetupNewBandwidthSpeed::OnStartSpeedTest() {
    constexpr int kMeasurements = 12;
    CWnd* start = GetDlgItem(IDC_NEW_SPEED_START);
    // The button stays disabled during the run, so each way out of this handler has to enable it
    // again.
    start->EnableWindow(FALSE);
    ShowResult(GetLangString(lang::kTestingWait));
    _SERVER_INFO__* device = Device();
    if (!device || !DVR_StartTestNetSpeed(device->Instance, device->LoginID)) {
        ShowResult(GetLangString(lang::kBandwidthTestCouldNot));
        start->EnableWindow(TRUE);
        return;
    }
    // Gives the device one second of sending before the first reading. With the twelve waits in
    // the loop that makes thirteen seconds, plus the time the calls take.
    s_pfnSleep(1000);
    for (int i = 0; i < kMeasurements; ++i) {
        LONGLONG first = 0, last = 0;
        int bytes = int(DVR_RecvDataForSpeed(device->Instance, device->LoginID, &first, &last));
        // Each reading turns the byte count and the two time stamps into a rate and replaces the
        // text before it, so the last one stays on the page.
        ShowResult(SpeedText(SpeedRate(bytes, first, last)).c_str());
        s_pfnSleep(1000);
    }
    // Reached only after a successful start, so every started test is also stopped.
    DVR_StopTestNetSpeed(device->Instance, device->LoginID);
    start->EnableWindow(TRUE);
}

void CDlgDvrsetupNewBandwidthSpeed::OnStartDeviceTest() {
    _SERVER_INFO__* device = Device();
    if (device && DVR_TestDVR(device->Instance, device->LoginID, DVR_TEST_START, nullptr, 0)) {
        ClientDialogs().showMessageBox(L"Start Test Suss", CString(), MB_ICONINFORMATION);
        // The parameters are sent only once the start command has succeeded. The message shown
        // before reports the start alone.
        DWORD parameter[2] = {5, 0};
        DVR_TestDVR(device->Instance, device->LoginID, DVR_TEST_PARAMETERS, parameter, sizeof parameter);
    } else {
        ClientDialogs().showMessageBox(L"Start Test Fail", CString(), MB_ICONINFORMATION);
    }
}

void CDlgDvrsetupNewBandwidthSpeed::OnStopDeviceTest() {
    _SERVER_INFO__* device = Device();
    // A missing device counts as a failed stop, and the test for it comes first because the call
    // reads the device's handles.
    const bool ok = device && DVR_TestDVR(device->Instance, device->LoginID, DVR_TEST_STOP, nullptr, 0);
    ClientDialogs().showMessageBox(ok ? L"Stop Test Suss" : L"Stop Test Fail", CString(), MB_ICONINFORMATION);
}

PageSteps CDlgDvrsetupNewBandwidthSpeed::Steps() {
    // There is no record to load, take, compare or save, so those four steps are null. Showing the
    // page just clears an old result.
    return {nullptr, [this] { SetDlgItemText(IDC_NEW_SPEED_RESULT, L""); }, nullptr, nullptr,
            nullptr, [this](int d, int r) { PostCfgResult(this, d, r); }};
}
