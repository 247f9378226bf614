#pragma once

// Documents the station could not sign: a copy under the Unsigned folder
// that never replaces another ("Invoice0001(1).txt" beside
// "Invoice0001.txt"), a log record and a row of the unsigned list.

#include <string>

#include "sealdesk/road/owedrows.h"

namespace seal::station {

// Copies source, a file of the Request folder, into the folder under its own
// name made unique (a name too long to take a counter is shortened, and
// logged); the copy is the owner's alone. The copy's path, or empty when the
// source is missing or not read (ReadInvoice: a link, a FIFO, a folder, too
// large), logged "Can not found file:<source>".
std::string CopyToUnsigned(const std::string& unsignedFolder, const std::string& source);
// The same under the given name, made unique.
std::string CopyToUnsignedAs(const std::string& unsignedFolder, const std::string& source, const std::string& name);

// The log record "<invoice file name>:<message>:<unsigned path>" (without
// the message part when it is empty) and the unsigned-list row (the
// document's unsigned path, the reason), both owed rows: false when the
// database did not take them (WriteOwedRow).
bool RecordUnsigned(const TOwedRows& rows, const std::string& invoicePath, const std::string& message,
                    const std::string& unsignedPath, const std::string& reason);

}  // namespace seal::station
