#pragma once

// Closing the fiscal day: complete the day's records, issue the Z report,
// file C, D and S, and send every S file the tax server has not accepted yet,
// oldest first. Also the re-feed, which signs the open day's documents again
// before it closes the day.

#include <string>

#include "common/esdserial.h"

namespace seal {

// The results of the closure export.
int CloseDay(const EsdSerial& serial, const std::string& outFile);
// Sends the S files of the closed days after lastSent; true when every one
// was accepted (or there was none). Moves the registry's lastZSend along.
bool SendPendingSFiles(const EsdSerial& serial, int lastSent);
int RefeedDay(const EsdSerial& serial);

}  // namespace seal
