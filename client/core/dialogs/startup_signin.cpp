#include "client_db.h"
#include "dialogs.h"
#include "lang_ids.h"
#include "vistrel_app.h"

// An empty language list (unreadable settings) gives no selection: the index stays as
// it was, so that nothing meaningless is written back.
bool RunStartupSignIn() {
    const int language = theApp.m_nLanguage;
    // A user table that cannot be read is no empty one: registering would skip the login.
    const auto users = OpenRecordset(L"SELECT * FROM [UserMng]");  // shows its own error
    if (!users || !users->IsOpen()) return false;
    if (users->RowCount() > 0) {
        CDlgLogin login;
        login.m_nMode = 0;
        if (login.DoModal() != IDOK) return false;
        theApp.m_strLoginUser = login.m_strUser;
        if (login.m_nLanguageSel >= 0) theApp.m_nLanguage = login.m_nLanguageSel;
    } else {
        CDlgRegist regist;
        regist.m_nMode = 0;
        if (regist.DoModal() != IDOK) return false;
        theApp.m_strLoginUser = regist.m_strUser;
        if (regist.m_nLanguageSel >= 0) theApp.m_nLanguage = regist.m_nLanguageSel;
        ExecuteSql(L"INSERT INTO [VideoInfo] (VideoChannelNum) VALUES (?)", {4});  // shows its own errors
    }
    // A choice that cannot be written is used for this run only: the operator is told.
    if (theApp.m_nLanguage != language && !WriteLanguageChoice(theApp.m_strSettingsPath, theApp.m_nLanguage))
        ShowMessageBox(GetLangString(lang::kSettingsCouldNotWritten), nullptr, 0);
    return true;
}
