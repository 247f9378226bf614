#pragma once

// Documents handed over through the station's HTTP API take the invoice road
// as the Request folder's commands do, but through a folder of the station's
// own (home + "Api/"), so that no business program sees them and no answer
// name of theirs is taken. Per document, named after its ID:
//   Api/Request/Invoice<ID>.txt  the document's text (CP1253), already split
//   Api/Request/Command<ID>.txt  "D", then the E data line, then the ESD it is
//                                pinned to (an empty line: any)
//   Api/Answer/Answer<ID>.txt    the answer, as a Request-folder answer plus
//                                one line: line 1 as the document itself had
//                                it, before the fleet code
// The invoice is written before the command, each whole, so a scan never
// takes half a document.

#include <optional>
#include <string>
#include <string_view>

#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/commandnames.h"

namespace seal::station {

// The API's folders as the scanner reads command folders.
TCommandFolders ApiCommandFolders(const std::string& home);
// The same, made when missing, readable by the station's user only (they
// hold documents' texts and answers), without the working files of writes
// an earlier run did not finish. Called as the road and the API start,
// before either writes there.
TCommandFolders EnsureApiFolders(const std::string& home);

// The three files of the document with that ID (a safe file-name part).
TCommandRec ApiCommandRec(const std::string& home, const std::string& id);

// True when the path is in the API's request (answer) folder of the home.
bool IsApiCommandPath(const std::string& home, const std::string& commandPath);
bool IsApiAnswerPath(const std::string& home, const std::string& answerPath);

struct TApiCommandFields {
    std::string eData;  // one line
    std::string esdNo;  // empty: any ESD
};

// A "?", "X" or "Z" handed over through the API: its command file
// Api/Request/Command<ID>.txt holds the verb, then the ESD it is for (an
// empty line: every ESD); each ESD's answer is Api/Answer/Answer<ID>_<ESD>.txt.
// The ID of an API command file's name ("Command<ID>.txt").
std::string ApiCommandId(const std::string& commandPath);
std::string ApiTestXZCommandText(std::string_view verb, const std::string& esdNo);
// The ESD a "?", "X" or "Z" of the API is for; empty: every ESD.
std::string ReadApiTestXZEsd(const std::string& commandPath);
std::string ApiTestXZAnswerPath(const std::string& home, const std::string& id, const std::string& esdNo);

// The command file's bytes for the fields.
std::string ApiCommandText(const TApiCommandFields& fields);

// The fields of an API command file; none when it cannot be read or is not
// a "D" command.
std::optional<TApiCommandFields> ReadApiCommand(const std::string& commandPath);

// Writes the document's invoice and then its command file (mode 0600); the
// command never over one that is there, the invoice over one a stop left
// without its command. False when the command exists or either cannot be
// written.
bool StageApiDocument(const TCommandRec& files, std::string_view text, const TApiCommandFields& fields);

}  // namespace seal::station
