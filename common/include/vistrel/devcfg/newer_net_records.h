// Network records of the newer device setup (DevType 2): addresses and dial-up
// (0x601), UPnP (0x606), DDNS (0x603), e-mail (0x605) and FTP (0x607), the
// network-test blocks the pages build from their controls, and the rules the
// pages share: how a text goes into its slot, which DDNS providers a device
// lists, the derived DDNS hosts and the e-mail choice lists.
//
// Texts are UTF-8 except the e-mail record's and the test blocks' (GBK).
// Plain data and pure functions; the pages call them on the user-interface
// thread, the stand-in on its own. Nothing here writes outside the field given.
#pragma once
#include "vistrel/cfg_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::devcfg {

// The dial-up texts the page edits take at most this many bytes.
constexpr size_t kNetTextBytes = 32;

struct NewNetCfg {
    static constexpr int kCommand = 0x601;
    uint8_t reserved0[4];
    uint32_t netType;      // 0 static, 1 DHCP, 2 PPPoE, 3 3G
    uint8_t ipAddress[4];  // first octet first
    uint8_t subnetMask[4];
    uint8_t gateway[4];
    uint8_t dns1[4];
    uint8_t dns2[4];
    char pppoeUser[132];
    char pppoePassword[132];
    uint32_t modem3gType;  // 0 WCDMA, 1 CDMA
    char wcdmaApn[24];
    char cdmaApn[24];
    char wcdmaDial[8];
    char cdmaDial[8];
    char wcdmaUser[33];
    char wcdmaPassword[33];
    char cdmaUser[33];
    char cdmaPassword[33];
};
VISTREL_CFG_RECORD(NewNetCfg, 492);
VISTREL_CFG_FIELD(NewNetCfg, netType, 4);
VISTREL_CFG_FIELD(NewNetCfg, ipAddress, 8);
VISTREL_CFG_FIELD(NewNetCfg, dns2, 24);
VISTREL_CFG_FIELD(NewNetCfg, pppoeUser, 28);
VISTREL_CFG_FIELD(NewNetCfg, pppoePassword, 160);
VISTREL_CFG_FIELD(NewNetCfg, modem3gType, 292);
VISTREL_CFG_FIELD(NewNetCfg, wcdmaApn, 296);
VISTREL_CFG_FIELD(NewNetCfg, cdmaApn, 320);
VISTREL_CFG_FIELD(NewNetCfg, wcdmaDial, 344);
VISTREL_CFG_FIELD(NewNetCfg, cdmaDial, 352);
VISTREL_CFG_FIELD(NewNetCfg, wcdmaUser, 360);
VISTREL_CFG_FIELD(NewNetCfg, wcdmaPassword, 393);
VISTREL_CFG_FIELD(NewNetCfg, cdmaUser, 426);
VISTREL_CFG_FIELD(NewNetCfg, cdmaPassword, 459);

struct NewUpnpCfg {
    static constexpr int kCommand = 0x606;
    uint32_t enable;
};
VISTREL_CFG_RECORD(NewUpnpCfg, 4);

struct NewDdnsCfg {
    static constexpr int kCommand = 0x603;
    static constexpr size_t kProviderBytes = 32;
    uint8_t reserved0[4];
    uint16_t enable;
    uint16_t updatePeriod;  // minutes
    uint32_t provider;
    uint8_t reserved12[4];
    char userName[132];
    char password[132];
    char hostName[260];
    char email[64];                     // no terminator when full
    uint8_t providers[kProviderBytes];  // 0 ends the list; a full list has none
};
VISTREL_CFG_RECORD(NewDdnsCfg, 636);
VISTREL_CFG_FIELD(NewDdnsCfg, enable, 4);
VISTREL_CFG_FIELD(NewDdnsCfg, updatePeriod, 6);
VISTREL_CFG_FIELD(NewDdnsCfg, provider, 8);
VISTREL_CFG_FIELD(NewDdnsCfg, userName, 16);
VISTREL_CFG_FIELD(NewDdnsCfg, password, 148);
VISTREL_CFG_FIELD(NewDdnsCfg, hostName, 280);
VISTREL_CFG_FIELD(NewDdnsCfg, email, 540);
VISTREL_CFG_FIELD(NewDdnsCfg, providers, 604);

struct NewEmailCfg {
    static constexpr int kCommand = 0x605;
    static constexpr size_t kChoices = 16;
    uint8_t reserved0[4];
    uint16_t smtpPort;
    uint16_t ssl;
    char smtpServer[260];  // GBK
    char sender[260];
    char password[136];
    char receiver1[260];
    char receiver2[260];
    char receiver3[260];
    uint32_t attachments;      // position in attachmentChoices
    uint32_t captureInterval;  // seconds, one of intervalChoices
    int8_t attachmentChoices[kChoices];
    int8_t intervalChoices[kChoices];
};
VISTREL_CFG_RECORD(NewEmailCfg, 1484);
VISTREL_CFG_FIELD(NewEmailCfg, smtpPort, 4);
VISTREL_CFG_FIELD(NewEmailCfg, ssl, 6);
VISTREL_CFG_FIELD(NewEmailCfg, smtpServer, 8);
VISTREL_CFG_FIELD(NewEmailCfg, sender, 268);
VISTREL_CFG_FIELD(NewEmailCfg, password, 528);
VISTREL_CFG_FIELD(NewEmailCfg, receiver1, 664);
VISTREL_CFG_FIELD(NewEmailCfg, receiver2, 924);
VISTREL_CFG_FIELD(NewEmailCfg, receiver3, 1184);
VISTREL_CFG_FIELD(NewEmailCfg, attachments, 1444);
VISTREL_CFG_FIELD(NewEmailCfg, captureInterval, 1448);
VISTREL_CFG_FIELD(NewEmailCfg, attachmentChoices, 1452);
VISTREL_CFG_FIELD(NewEmailCfg, intervalChoices, 1468);

// Also the FTP test's block (type 5).
struct NewFtpCfg {
    static constexpr int kCommand = 0x607;
    uint32_t enable;
    uint8_t reserved4[6];
    uint16_t ftpPort;
    uint16_t activeMode;
    uint8_t reserved14[2];
    char ftpServer[64];
    char userName[132];
    char password[132];
    char remoteDir[132];
};
VISTREL_CFG_RECORD(NewFtpCfg, 476);
VISTREL_CFG_FIELD(NewFtpCfg, ftpPort, 10);
VISTREL_CFG_FIELD(NewFtpCfg, activeMode, 12);
VISTREL_CFG_FIELD(NewFtpCfg, ftpServer, 16);
VISTREL_CFG_FIELD(NewFtpCfg, userName, 80);
VISTREL_CFG_FIELD(NewFtpCfg, password, 212);
VISTREL_CFG_FIELD(NewFtpCfg, remoteDir, 344);

// DDNS test (type 4); texts GBK, zero-terminated.
struct DdnsTestBlock {
    uint8_t one0;  // 1
    uint8_t one1;  // 1
    uint16_t provider;
    char userName[132];
    char password[132];
    char hostName[132];
};
VISTREL_CFG_RECORD(DdnsTestBlock, 400);
VISTREL_CFG_FIELD(DdnsTestBlock, provider, 2);
VISTREL_CFG_FIELD(DdnsTestBlock, userName, 4);
VISTREL_CFG_FIELD(DdnsTestBlock, password, 136);
VISTREL_CFG_FIELD(DdnsTestBlock, hostName, 268);

// E-mail test (type 3); texts GBK.
struct EmailTestBlock {
    uint32_t ssl;
    uint32_t port;
    char server[68];
    char sender[68];
    char password[36];
    char receiver1[68];
    char receiver2[68];
    char receiver3[68];
};
VISTREL_CFG_RECORD(EmailTestBlock, 384);
VISTREL_CFG_FIELD(EmailTestBlock, server, 8);
VISTREL_CFG_FIELD(EmailTestBlock, sender, 76);
VISTREL_CFG_FIELD(EmailTestBlock, password, 144);
VISTREL_CFG_FIELD(EmailTestBlock, receiver1, 180);
VISTREL_CFG_FIELD(EmailTestBlock, receiver3, 316);

// ---- Slots

// Writes text as UTF-8 into the first count bytes of a slot of size bytes: the
// text cut to count on a character boundary, then zeros up to count; when the
// text fills count and the slot is larger, the byte after it becomes 0. Every
// other byte of the slot is kept. Returns the text bytes written.
size_t WriteUtf8Slot(char* slot, size_t size, size_t count, std::wstring_view text);
// Clears the whole slot, then writes the text cut to count bytes (count below
// size keeps a terminator). utf8 false writes GBK.
size_t ReplaceSlotText(char* slot, size_t size, size_t count, std::wstring_view text, bool utf8 = true);
template <size_t N>
size_t WriteUtf8Slot(char (&slot)[N], size_t count, std::wstring_view text) {
    return WriteUtf8Slot(slot, N, count, text);
}
template <size_t N>
size_t ReplaceSlotText(char (&slot)[N], size_t count, std::wstring_view text, bool utf8 = true) {
    return ReplaceSlotText(slot, N, count, text, utf8);
}

// ---- Network record

// The four texts of one 3G set (0 WCDMA, 1 CDMA).
struct Modem3gTexts {
    std::wstring user, password, dial, apn;
};
Modem3gTexts Read3gSet(const NewNetCfg& cfg, uint32_t type);
// Writes one set with the slot rule (32 bytes, or the slot's width when
// smaller); other types write nothing.
void Write3gSet(NewNetCfg* cfg, uint32_t type, const Modem3gTexts& texts);
// The fields the network page edits differ (texts compared to their first zero).
bool NetCfgChanged(const NewNetCfg& a, const NewNetCfg& b);

// ---- DDNS

constexpr size_t kDdnsListedProviders = 5;
constexpr uint8_t kDdnsListed[kDdnsListedProviders] = {4, 5, 13, 14, 15};
constexpr uint32_t kDdnsCrcProvider = 13;
constexpr uint32_t kDdnsMacProvider = 15;
constexpr size_t kDdnsPeriods = 6;
constexpr uint16_t kDdnsPeriodMinutes[kDdnsPeriods] = {30, 60, 180, 360, 720, 1440};
// The codes the page lists, in the device's order: the five known ones met
// before the list's first 0 (at most 32 bytes).
std::vector<uint8_t> ListedDdnsProviders(const NewDdnsCfg& cfg);
// The entry text of a listed code; null for any other.
const char* DdnsProviderText(uint32_t code);
// "00:1A:2B:3C:4D:5E": the MAC as the CRC host's checksum reads it.
std::string MacText(const uint8_t mac[6]);
// The checksum of MacText as eight lower-case digits, ".", the provider 13 domain.
std::string DdnsCrcHost(const uint8_t mac[6]);
// Twelve upper-case digits, ".", the provider 15 domain.
std::string DdnsMacHost(const uint8_t mac[6]);
bool DdnsCfgChanged(const NewDdnsCfg& a, const NewDdnsCfg& b);

// ---- E-mail

// One entry of a choice list: the value shown (kNoPictures for the attachments
// list's first 0) and the item data.
struct ChoiceEntry {
    int value;
    uint32_t data;
};
constexpr int kNoPictures = -1;
// Positions as data; a first 0 shows kNoPictures; a later 0 ends the list.
std::vector<ChoiceEntry> AttachmentChoiceList(const NewEmailCfg& cfg);
// Values as data; a later 0 ends the list.
std::vector<ChoiceEntry> IntervalChoiceList(const NewEmailCfg& cfg);
bool EmailCfgChanged(const NewEmailCfg& a, const NewEmailCfg& b);

// ---- FTP

bool FtpCfgChanged(const NewFtpCfg& a, const NewFtpCfg& b);

}  // namespace vistrel::devcfg
