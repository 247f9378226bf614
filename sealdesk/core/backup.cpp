#include "sealdesk/core/backup.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/foldercopy.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

// The tables each choice carries, in the order they are copied.
struct TableChoice {
    bool TBackupChoice::*chosen;
    std::vector<const char*> tables;
};

const std::array<TableChoice, 5>& tableChoices() {
    static const std::array<TableChoice, 5> choices{{
        {&TBackupChoice::esdSettings, {kTableEsdSet}},
        {&TBackupChoice::signRules,
         {kTableDocType, kTableDocTypeItem, kTableTxtDocType, kTableTxtDocTypeItem, kTableTxtDocCopy,
          kTableTxtDocCopyItem}},
        {&TBackupChoice::sFileList, {kTableSRpt}},
        {&TBackupChoice::unsignedList, {kTableUnsignList}},
        {&TBackupChoice::signedList, {kTableSignList}},
    }};
    return choices;
}

// One direction of the copy: what each kind of step does.
struct CopyDirection {
    std::function<void()> copyAbc;
    std::function<void()> copyConfigFile;
    std::function<void(const std::string& tableFile, const char* table)> copyTable;
    const char* okText;
    const char* failText;
};

TBackupResult run(const TBackupChoice& choice, const std::string& folder, const CopyDirection& direction,
                  const StatusCallback& status) {
    const auto show = [&](const std::string& text) {
        if (status) {
            status(text);
        }
    };
    try {
        if (choice.abcFiles) {
            direction.copyAbc();
        }
        for (const auto& tableChoice : tableChoices()) {
            if (!(choice.*tableChoice.chosen)) {
                continue;
            }
            if (tableChoice.chosen == &TBackupChoice::esdSettings) {
                direction.copyConfigFile();
            }
            for (const char* table : tableChoice.tables) {
                show(table);
                direction.copyTable(folder + table + ".txt", table);
            }
        }
    } catch (const std::exception& error) {
        return {false, Text(direction.failText) + error.what()};
    }
    return {true, Text(direction.okText)};
}

// The settings file holds the tax server's address and the station's
// folders: readable by its owner alone wherever it is, whatever mode the
// file it was copied from had (a rewrite keeps the mode it finds).
void keepOwnerOnly(const std::string& file) {
    std::error_code error;
    if (!fs::exists(file, error)) {
        return;
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    if (error) {
        throw std::runtime_error("cannot make " + file + " readable by its owner alone: " + error.message());
    }
}

// The ABC folder as a path without its trailing "/", so that its last name is its own.
fs::path abcFolder(const std::string& home) {
    const auto folder = ReadConfig(home).abcFile;
    return fs::path(folder.substr(0, folder.find_last_not_of('/') + 1));
}

}  // namespace

TBackupResult BackupData(TDataMod& data, const std::string& home, const TBackupChoice& choice,
                         const std::string& target, const StatusCallback& status) {
    const auto folder = withTrailingSlash(target);
    CopyDirection direction;
    direction.copyAbc = [&] {
        const auto abc = abcFolder(home);
        if (status) {
            status(abc.string() + "/");
        }
        LogLine(Text("sABCBackupFrom") + abc.string() + "/");
        LogLine(Text("sABCBackupTo") + folder);
        CopyFolderTree(abc, fs::path(folder) / abc.filename());
    };
    direction.copyConfigFile = [&] {
        // A copy already in the folder is the first backup's and stays.
        const auto source = ConfigFilePath(home);
        if (fs::exists(source)) {
            ForceFolder(folder);
            copyFile(source, folder + kConfigFileName, true);
            keepOwnerOnly(folder + kConfigFileName);
        }
    };
    direction.copyTable = [&](const std::string& tableFile, const char* table) {
        ForceFolder(folder);
        data.ExportTable(table, tableFile);
    };
    direction.okText = "sBackupDataOK";
    direction.failText = "sBackupDataFail";
    return run(choice, folder, direction, status);
}

// True when the folder holds something a backup writes: a folder that holds
// none of it is no backup, and a restore from it would only say it went well.
bool holdsBackup(const std::string& folder, const std::string& home) {
    std::error_code error;
    if (fs::is_directory(fs::path(folder) / abcFolder(home).filename(), error) ||
        fs::exists(folder + kConfigFileName, error)) {
        return true;
    }
    for (const auto& tableChoice : tableChoices()) {
        for (const char* table : tableChoice.tables) {
            if (fs::is_regular_file(folder + table + ".txt", error)) {
                return true;
            }
        }
    }
    return false;
}

TBackupResult RestoreData(TDataMod& data, const std::string& home, const TBackupChoice& choice,
                          const std::string& source, const StatusCallback& status) {
    const auto folder = withTrailingSlash(source);
    if (!holdsBackup(folder, home)) {
        return {false, Text("sRestoreDataFail") + folder + " holds no backup"};
    }
    CopyDirection direction;
    direction.copyAbc = [&] {
        const auto abc = abcFolder(home);
        const auto from = fs::path(folder) / abc.filename();
        if (status) {
            status(abc.string() + "/");
        }
        LogLine(Text("sABCRestoreFrom") + from.string());
        LogLine(Text("sABCRestoreTo") + abc.parent_path().string() + "/");
        if (!fs::is_directory(from)) {
            throw std::runtime_error("no folder " + from.string());
        }
        CopyFolderTree(from, abc);
    };
    direction.copyConfigFile = [&] {
        // The station's own settings win; the backup's only fill a home without any.
        const auto backupCopy = folder + kConfigFileName;
        if (fs::exists(backupCopy)) {
            copyFile(backupCopy, ConfigFilePath(home), true);
        }
        keepOwnerOnly(ConfigFilePath(home));
    };
    direction.copyTable = [&](const std::string& tableFile, const char* table) { data.ImportTable(table, tableFile); };
    direction.okText = "sRestoreDataOK";
    direction.failText = "sRestoreDataFail";
    return run(choice, folder, direction, status);
}

}  // namespace seal::station
