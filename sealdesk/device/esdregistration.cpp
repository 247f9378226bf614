#include "sealdesk/device/esdregistration.h"

#include <cstdlib>

#include "sealapi/sealapi.h"

namespace seal::station {

void RegisterEsdWithLibrary(const TCommInfoRec& esd, bool popDlg, bool syncDt) {
    // A USB ESD is reached by its device name, a TCP one by its address.
    const std::string& address = esd.isUsb() ? esd.usbDevName : esd.IpAddr;
    SetCommParam(esd.EsdNo.c_str(), address.c_str(), esd.IpPort, esd.aesKey.c_str(), esd.kind);
    SetPopDlgFlg(esd.EsdNo.c_str(), popDlg ? 1 : 0);
    SetSyncDtFlg(esd.EsdNo.c_str(), syncDt ? 1 : 0);
}

void KeepLibraryWindowsAway() { ::setenv(SEALAPI_WINDOWS_SWITCH, "0", 1); }

}  // namespace seal::station
