// The device tree's remote configuration: the setup dialog that fits the device.
#include "classic_setup.h"
#include "pre_device.h"

void CDlgPreDevice::OnRemoteConfig() {
    _SERVER_INFO__* s = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    if (!s) return;
    if (s->DevType == 0) {
        CDlgDvrSetupBase dlg;
        dlg.m_pDevice = s;
        dlg.DoModal();
    }
}
