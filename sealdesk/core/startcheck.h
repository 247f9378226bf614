#pragma once

// What a station cannot work without, checked as it starts: a station that
// could never sign refuses at once, naming the file or folder at fault,
// instead of running on and looking healthy to a service manager.

#include <stdexcept>
#include <string>

#include "sealdesk/core/config.h"

namespace seal::station {

// A fault of the home or of its settings that a restart does not mend.
class ConfigurationFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database (Data/sealdata.db) and the journal (Data/journal.db), where
// they exist, are regular files in SQLite's format and not empty: an empty
// database would be made again from the template without its ESDs and keys,
// an empty journal anew without the documents being signed when it was cut
// short. The line names the file and the way out. Throws ConfigurationFault.
void CheckDataFiles(const std::string& home);

// The Request and Answer folders are folders the station can write in.
// Throws ConfigurationFault.
void CheckCommandFolders(const TConfigRec& config);

}  // namespace seal::station
