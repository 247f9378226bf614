#pragma once

// The device layer over the device library's exports: what the station's ESDs
// are asked, each call made while its conversation holds the connection.

#include <functional>
#include <string>

#include "sealdesk/device/esddevice.h"

namespace seal::station {

class LibraryEsd final : public EsdDevice {
public:
    // probeKind gives the probe of the current settings; tempFolder ends with "/".
    LibraryEsd(EsdState& state, Clock& clock, std::function<ReachProbe()> probeKind, std::string tempFolder);

private:
    bool doProbe(const TCommInfoRec& esd) override;
    std::optional<std::string> doStatus(const TCommInfoRec& esd) override;
    TSignReply doSign(const TCommInfoRec& esd, const std::string& aFile, const std::string& eFile) override;
    std::optional<std::string> doSignedDocument(const TCommInfoRec& esd, int dailyNumber) override;
    bool doInformation(const TCommInfoRec& esd, TEsdInformation& info) override;
    int doPrintXReport(const TCommInfoRec& esd) override;
    int doPrintZReport(const TCommInfoRec& esd, const std::string& file) override;
    std::optional<std::string> doLostZReport(const TCommInfoRec& esd, int zNo) override;
    int doSetRefeed(const TCommInfoRec& esd) override;

    Clock& clock_;
    const std::function<ReachProbe()> probeKind_;
    const std::string tempFolder_;
};

}  // namespace seal::station
