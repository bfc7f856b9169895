// The rights object of a device record. The record owns it and frees it through
// its virtual destructor; the device-user rights code builds on it.
#pragma once

class CUsersBase {
public:
    virtual ~CUsersBase() = default;
};
