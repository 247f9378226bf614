#include "sealdesk/api/documentanswer.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

#include "codepager/codepager.h"
#include "common/esdserial.h"
#include "common/recordfiles.h"

namespace seal::api {
namespace {

std::vector<std::string> linesOf(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find("\r\n");
        lines.emplace_back(bytes.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        bytes.remove_prefix(end + 2);
    }
    return lines;
}

std::string firstToken(const std::string& line) { return line.substr(0, line.find(' ')); }

// What a line-1 code means, for a person reading the client's log.
std::string meaningOf(const std::string& code) {
    static const std::array<const char*, 7> kMeanings = {
        "signed",
        "not signed: the ESD refused it or could not sign it",
        "not signed: no ESD could be reached",
        "an ESD is out of paper",
        "an ESD is blocked",
        "every ESD is in trouble",
        "every ESD is out of paper",
    };
    if (code.size() == 1 && code[0] >= '0' && code[0] <= '6') {
        return kMeanings[static_cast<std::size_t>(code[0] - '0')];
    }
    return "answer code " + code;
}

// The A, B and E files of the signature, where they are.
nlohmann::ordered_json recordsOf(const std::vector<std::string>& lines, const std::string& recordRoot) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    if (lines.size() < 8 || lines[5].size() < 6) {
        return records;
    }
    const auto serial = EsdSerial::AsGiven(lines[6]);
    const auto folder = ZFolder(recordRoot, serial, lines[7]);
    if (!folder) {
        return records;
    }
    for (const auto kind : {RecordKind::A, RecordKind::B, RecordKind::E}) {
        const auto name = DocumentFileName(kind, serial, lines[5].substr(0, 6), lines[7], lines[3]);
        std::error_code error;
        if (name && std::filesystem::is_regular_file(*folder + *name, error)) {
            records.push_back(Cp1253ToUtf8(*folder + *name));
        }
    }
    return records;
}

}  // namespace

std::string Cp1253ToUtf8(std::string_view cp1253) {
    // A CP1253 character takes at most three bytes in UTF-8; the zero bytes
    // after the text convert to zero bytes and mark its end.
    std::string buffer(cp1253);
    buffer.resize(cp1253.size() * 3 + 1, '\0');
    if (CPConvertBuf("CP1253", "UTF8", buffer.data(), static_cast<std::int32_t>(buffer.size() - 1)) != CODEPAGER_OK) {
        return {};
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

nlohmann::ordered_json DocumentAnswer(std::string_view answerBytes, const std::string& recordRoot) {
    std::vector<std::string> lines = linesOf(answerBytes);
    const std::string ownLine = lines.empty() ? std::string() : lines.back();
    if (!lines.empty()) {
        lines.pop_back();
    }
    const auto line = [&](std::size_t index) {
        return index < lines.size() ? Cp1253ToUtf8(lines[index]) : std::string();
    };
    const std::string result = firstToken(ownLine);
    const std::string code = lines.empty() ? std::string() : firstToken(lines[0]);
    nlohmann::ordered_json records = recordsOf(lines, recordRoot);
    std::string message = meaningOf(result);
    if (code != result) {
        message += "; " + meaningOf(code);
    }
    nlohmann::ordered_json answer;
    // Only a signature filed in the record tree is one the ESD gave: test
    // mode answers "0" too, with a text that says why there is none.
    answer["signed"] = result == "0" && !records.empty();
    answer["result"] = result;
    answer["code"] = line(0);
    answer["message"] = message;
    answer["status"] = line(1);
    answer["signature"] = line(2);
    answer["dailyNumber"] = line(3);
    answer["totalNumber"] = line(4);
    answer["dateTime"] = line(5);
    answer["serial"] = line(6);
    answer["z"] = line(7);
    answer["records"] = std::move(records);
    return answer;
}

}  // namespace seal::api
