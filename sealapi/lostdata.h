#pragma once

// Getting lost record files back from the ESD, which keeps every signature
// of the open day and every Z record: the B and E files of a document of the
// open day, and the C, D and S files of a closed day.

#include <optional>
#include <string>

#include "common/recordfiles.h"
#include "common/uploadrecord.h"
#include "sealapi/settings.h"

namespace seal {

// A record prepared for sending: status "Unsend", a fresh vector, stamped now.
TSRptRec PrepareUpload(const EsdSerial& serial, const std::string& zNo, const std::string& sFile);

// Writes the B and E files of document n of the open day in both trees from
// the ESD's copy of its signature (no A file: the ESD keeps no body), under
// the given serial.
bool RebuildDocument(const EsdSerial& serial, int documentNo, const LibrarySettings& settings);

// Writes the C and D files of closed day z in both trees, builds its S file
// (an existing one is kept) and copies it to the backup tree. The record is
// prepared for the upload of that S file. Folders and names use the given
// serial (that of the registry entry) and the Z number the ESD reports; either
// is refused when it would leave the record tree. An E file of the day that
// cannot be read fails the rebuild, with no S file written. Fails before asking the ESD when the record folders are not
// usable or z is not a four-digit day number.
std::optional<TSRptRec> RebuildDay(const EsdSerial& serial, int zNo, const LibrarySettings& settings);

// C, D and S files of the day all present in the record tree.
bool DayComplete(const EsdSerial& serial, int zNo, const LibrarySettings& settings);

// Makes sure every document of the open day has valid B and E files,
// fetching missing ones from the ESD. -1 when the ESD information cannot be
// read or a document cannot be fetched (failedDocument tells which), else 0.
int CompleteOpenDay(const EsdSerial& serial, const LibrarySettings& settings, int* failedDocument = nullptr);

}  // namespace seal
