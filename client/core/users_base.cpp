/*
 * Fills the rights copy of one device: the login name is converted to UTF-8, and m_copy.Load gets
 * it with a callback that reads one numbered user record from the device.
 */
#include "users_base.h"

#include "device_model.h"
#include "vistrel/text_convert.h"

bool CUsersBase::LoadRights(const _SERVER_INFO__* server) {
    if (!server) return false;
    char name[260] = {};
    vistrel::WideToUtf8(server->LoginName, name, sizeof name);
    const LONG instance = server->Instance, loginId = server->LoginID;
    return m_copy.Load(name, [instance, loginId](int index, vistrel::devcfg::NewUserCfg& record) {
        DWORD returned = 0;
        return DVR_GetDVRConfig(instance, loginId, vistrel::devcfg::NewUserCfg::kCommand, index, &record,
                                sizeof record, &returned) != 0;
    });
}
