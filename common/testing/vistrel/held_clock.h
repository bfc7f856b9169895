// Tests: the helper environment's clock held at one time while this lives; the other
// settings stay those in force when it was made.
#pragma once

#include <cstdint>
#include <string>

#include "vistrel/helper_env.h"

namespace vistrel_test {

class HeldClock : public vistrel::HelperEnvironment {
public:
    HeldClock() : HeldClock(vistrel::GetHelperEnvironment().Now()) {}
    explicit HeldClock(int64_t now) : base_(&vistrel::GetHelperEnvironment()), now_(now) {
        vistrel::SetHelperEnvironment(this);
    }
    ~HeldClock() override { vistrel::SetHelperEnvironment(base_); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    bool Persia() const override { return base_->Persia(); }
    std::wstring SavePath() const override { return base_->SavePath(); }
    int64_t Now() const override { return now_; }

private:
    const vistrel::HelperEnvironment* base_;
    int64_t now_;
};

}  // namespace vistrel_test
