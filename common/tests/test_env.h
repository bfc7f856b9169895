// A helper environment with fixed settings and clock for the time of a test.
#pragma once
#include <string>

#include "vistrel/helper_env.h"

namespace {

class FixedEnv : public vistrel::HelperEnvironment {
public:
    FixedEnv(int64_t now, bool persia, std::wstring savePath = L"")
        : now_(now), persia_(persia), savePath_(std::move(savePath)) {}
    bool Persia() const override { return persia_; }
    std::wstring SavePath() const override { return savePath_; }
    int64_t Now() const override { return now_; }

private:
    int64_t now_;
    bool persia_;
    std::wstring savePath_;
};

class ScopedEnv {
public:
    explicit ScopedEnv(const vistrel::HelperEnvironment* env) { vistrel::SetHelperEnvironment(env); }
    ~ScopedEnv() { vistrel::SetHelperEnvironment(nullptr); }
};

}  // namespace
