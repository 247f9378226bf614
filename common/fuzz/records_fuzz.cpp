// Feeds arbitrary bytes to the readers of texts that come back from the ESD
// or from files other programs wrote: signature texts, Z records, and INI
// files (the information file, sealapidll.cfg, language files). None may
// crash, and what they accept must hold together.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "common/locale.h"
#include "common/recordfiles.h"
#include "common/signaturerec.h"
#include "platform/ini.h"

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("records_fuzz_" + std::to_string(::getpid()) + ".ini");
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove(scratchFile(), ignored);
    }) == 0;
    (void)removedAtExit;
    return file;
}

void readAsIni(std::string_view bytes) {
    {
        // A plain write: the durable one syncs to disk and would slow the run a hundredfold.
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const seal::IniFile ini(scratchFile());
    for (const auto& section : ini.sections()) {
        for (const auto& key : ini.keys(section)) {
            ini.readInt(section, key, 0);
            ini.readString(section, key);
        }
    }
    seal::TLanguage language;
    language.setLangFile(scratchFile());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 14) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto signature = seal::ParseSignature(text, ',')) {
        // Accepted texts carry four-digit numbers and a three-byte status.
        if (signature->dailyNo.size() < 4 || signature->zNo.size() < 4 || signature->status.size() != 11) {
            std::abort();
        }
    }
    if (const auto z = seal::ParseZRecord(text)) {
        if (z->serial.empty() && z->zno.empty() && z->dLine.empty() && z->status.empty()) {
            std::abort();
        }
    }
    readAsIni(text);
    return 0;
}
