// World-file fields of the configuration records (private to the core):
// per-user rights, the model code, the PTZ protocol count, cruise lines per
// channel, whole records and patches. Each names the faulty field in error.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

#include "dremsim/world.h"

namespace dremsim {

bool ParseUserRights(const nlohmann::json& value, const std::string& where, SimUser& user, std::string& error);
bool ParseDeviceConfig(const nlohmann::json& device, const std::string& where, SimDevice& out, std::string& error);
// Hex digits (spaces allowed) to bytes; false on an odd count or a non-hex character.
bool HexBytes(const std::string& text, std::vector<uint8_t>& out);

}  // namespace dremsim
