#pragma once

// The station's test mode on the invoice road: a document is filed and
// answered without the ESD, under the problem folder of the record tree, with
// a signature text that says why it carries none, and copied to the Unsigned
// folder. Nothing reaches the ESD or the backup tree.

#include <string>
#include <vector>

#include "common/erule.h"
#include "sealdesk/core/config.h"

namespace seal::station {

// Files A (the body in aFile), B and E of the document and gives the answer
// lines; none when the record cannot be written (logged).
std::optional<std::vector<std::string>> FileTestModeDocument(const TConfigRec& config, const std::string& esdNo,
                                                             TeFileRec record, const std::string& aFile,
                                                             const std::string& now);

}  // namespace seal::station
