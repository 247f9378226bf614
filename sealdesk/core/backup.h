#pragma once

// Backup and restore of the station's data into and out of one folder:
// sealdesk.ini, one TAB-separated file per table (table name + ".txt") and the
// ABC record tree under a sub-folder of the ABC folder's own name.

#include <functional>
#include <string>

#include "sealdesk/core/dm.h"

namespace seal::station {

// What to copy, in the order the copy runs.
struct TBackupChoice {
    bool esdSettings = false;   // sealdesk.ini and table EsdSet
    bool signRules = false;     // the six sign-rule tables
    bool abcFiles = false;      // the whole ABC folder
    bool sFileList = false;     // table SRpt
    bool unsignedList = false;  // table UnsignList
    bool signedList = false;    // table SignList
};

// Receives the status-pane text before each step (a folder or a table name).
using StatusCallback = std::function<void(const std::string&)>;

struct TBackupResult {
    bool ok = false;
    std::string text;  // sBackupDataOK / sRestoreDataOK, or the fail text + the error
};

// Copies the chosen parts of the station in home into target. The ABC folder
// is read from the settings file. The first error stops the run; what was
// copied stays. A sealdesk.ini already in target is kept; the copy is its
// owner's alone.
TBackupResult BackupData(TDataMod& data, const std::string& home, const TBackupChoice& choice,
                         const std::string& target, const StatusCallback& status = {});

// Copies the chosen parts back from source: the ABC tree is merged into the
// station's (an existing record file is never replaced), tables are replaced
// by their files (a missing file leaves the table), sealdesk.ini is copied
// only when the home has none; the home's sealdesk.ini is then made its
// owner's alone, as a backup's copy is. A folder that holds nothing a backup
// writes is refused before anything is copied.
TBackupResult RestoreData(TDataMod& data, const std::string& home, const TBackupChoice& choice,
                          const std::string& source, const StatusCallback& status = {});

}  // namespace seal::station
