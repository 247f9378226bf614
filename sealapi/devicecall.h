#pragma once

// The road of every device export: look the ESD up, reach it over its
// transport, run one client operation, hand back its result. A TCP ESD gets a
// client (and a connection) for this one call; a USB ESD uses its long-lived
// client from the registry. No exception leaves: any failure inside is -1.

#include <string>
#include <string_view>

#include "common/pubfunc.h"
#include "devicelink/tcpclient.h"
#include "devicelink/usbclient.h"
#include "platform/clock.h"
#include "sealapi/registry.h"
#include "sealapi/settings.h"

namespace seal {

inline constexpr int kResultNoReply = -1;
inline constexpr int kResultRefused = -2;
inline constexpr int kResultZFailed = -97;
inline constexpr int kResultNoRecordFolders = -98;
inline constexpr int kResultUnknownSerial = -99;

// The clock of every wait inside the library; tests swap it. What it returns
// stays valid for the process and follows every later swap.
Clock& LibraryClock();
void SetLibraryClock(Clock* clock);

// Copies what the client needs from the entry and the settings for one call.
template <typename Client>
void PrepareClient(Client& client, const TCommInfoRec& entry, const LibrarySettings& settings) {
    client.EsdSerial = entry.EsdNo.text();
    client.AskWhenNoSignatures = entry.flgPopDlg;
    client.NoSignQuestion = settings.noSignQuestion;
    client.NoSignCaption = settings.noSignCaption;
}

// Runs operation(client) for the ESD named by serial: -99 when it is not
// registered, -1 when it cannot be reached or anything fails inside.
template <typename Operation>
int CallDevice(const EsdSerial& serial, Operation&& operation) {
    const auto entry = Registry().Find(serial);
    if (!entry) {
        return kResultUnknownSerial;
    }
    int result = kResultNoReply;
    try {
        const LibrarySettings settings = CurrentSettings();
        if (entry->kind == kKindUsb) {
            if (!entry->UsbClient) {
                return kResultNoReply;  // released by FreeCommObj
            }
            // The client is shared by every thread calling for this ESD: its
            // settings are written only once the operation holds its guard.
            TUsbClientClass& usb = *entry->UsbClient;
            return usb.CallPrepared(
                [&] {
                    PrepareClient(usb, *entry, settings);
                    usb.DevicePath = entry->IpAddr;
                },
                [&] { return operation(usb); });
        }
        TTcpClientClass tcp(entry->IpAddr, static_cast<int>(entry->IpPort), LibraryClock());
        PrepareClient(tcp, *entry, settings);
        tcp.SetConnected(true);
        if (tcp.Connected()) {
            result = operation(tcp);
        }
        tcp.SetConnected(false);
    } catch (const std::exception& error) {
        LogLine(std::string("Device call failed: ") + error.what());
        result = kResultNoReply;
    } catch (...) {
        result = kResultNoReply;
    }
    return result;
}

}  // namespace seal
