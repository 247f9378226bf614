/*
 * Fills a SendSFileSetup from the ESD's registry entry and the library settings, then hands the
 * record to SendSFile, which posts it to the settings' GSIS URL. The clock hooks reach the device
 * through CallDevice, so the ESD is only called when SendSFile invokes them.
 */
#include "sealapi/upload.h"

#include "common/pubfunc.h"
#include "common/sendhttp.h"
#include "sealapi/devicecall.h"

namespace seal {

bool UploadSFile(TSRptRec& record, const TCommInfoRec& entry, const LibrarySettings& settings) {
    SendSFileSetup setup;
    setup.host = UploadHost::Library;
    setup.url = settings.gsisUrl;
    setup.aesKey = entry.aesKey;
    setup.tempFolder = TempFolder();
    setup.syncClock = entry.flgSyncDt;
    setup.post.clock = &LibraryClock();
    const EsdSerial serial = entry.EsdNo;
    setup.esdClock.read = [serial]() -> std::optional<std::string> {
        std::string clock;
        const int result = CallDevice(serial, [&](auto& client) { return client.GetEsdDateTime(clock); });
        // A failed device call (non-zero result) gives nothing, so it is told apart from a clock
        // that was read.
        return result == 0 ? std::optional<std::string>(clock) : std::nullopt;
    };
    setup.esdClock.set = [serial](const std::string& clock) {
        return CallDevice(serial, [&](auto& client) { return client.SetEsdDateTime(clock); }) == 0;
    };
    return SendSFile(record, setup);
}

}  // namespace seal
