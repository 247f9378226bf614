#pragma once

// The station home P: where the configuration, the database, the record
// folders and the logs of one station live. A new home is seeded from the
// installed data folder (template database, language files, report
// templates); a seeded file is never replaced, so a home keeps what its
// station changed.

#include <string>

namespace seal::station {

// The folder the program's data was installed into: $SEALDESK_DATA when set,
// else share/sealdesk beside the program's bin folder, else the data folder
// of the build tree. Ends with "/".
std::string InstalledDataFolder();

// Creates the home (with parents) and its Data, Temp and PDFs folders, and
// copies every file of dataFolder that the home lacks into it, keeping the
// sub-folders (Df/sealdata.db, the language files, the report templates).
// Throws std::runtime_error naming the path when the home cannot be made.
void SeedHome(const std::string& home, const std::string& dataFolder);

}  // namespace seal::station
