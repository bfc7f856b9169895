// Support of the tests of the time bar, calendar, trees and map pin.
#pragma once
#include <ctime>

#include "vistrel/helper_env.h"

namespace ctltest {

// Fills the language table so that entry i reads "S<i>".
void LoadNumberedLanguage();

// The Persia setting and a fixed clock for the helpers, installed while alive.
class ScopedHelperEnv : public vistrel::HelperEnvironment {
public:
    ScopedHelperEnv(bool persia, int year, int month, int day, int hour = 12, int minute = 0) : persia_(persia) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        now_ = std::mktime(&t);
        vistrel::SetHelperEnvironment(this);
    }
    ~ScopedHelperEnv() override { vistrel::SetHelperEnvironment(nullptr); }
    bool Persia() const override { return persia_; }
    int64_t Now() const override { return now_; }

private:
    bool persia_;
    std::time_t now_;
};

}  // namespace ctltest
