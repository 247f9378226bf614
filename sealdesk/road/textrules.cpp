/*
 * Picks the rule for an invoice. FindTextRule reads the file once and copies the current rule list
 * under the mutex. It then walks the candidates in order, converting the raw bytes with each
 * candidate's own code page through MatchingText and testing its keys with RuleMatches. Reload and
 * Assign put in a whole new list.
 */
#include "sealdesk/road/textrules.h"

#include <array>
#include <mutex>

#include "codepager/codepager.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/road/commandfile.h"

namespace seal::station {

namespace {

constexpr std::size_t kBlockBuffer = 1024;
constexpr std::size_t kBlockBytes = kBlockBuffer - 1;

}  // namespace

std::optional<std::string> MatchingText(std::string_view bytes, const std::string& sourceCodePage) {
    std::string text;
    text.reserve(bytes.size());
    // A 2500-byte invoice is converted in blocks at offsets 0, 1023 and 2046, of 1023, 1023 and
    // 454 bytes.
    for (std::size_t offset = 0; offset < bytes.size(); offset += kBlockBytes) {
        const auto block = bytes.substr(offset, kBlockBytes);
        std::array<char, kBlockBuffer> buffer{};
        block.copy(buffer.data(), block.size());
        if (CPConvertBuf(sourceCodePage.c_str(), kDocumentCodePage, buffer.data(),
                         static_cast<std::int32_t>(block.size())) != CODEPAGER_OK) {
            return std::nullopt;
        }
        // Only the block's own length is appended, so the converter's extra byte is left out.
        text.append(buffer.data(), block.size());
    }
    return text;
}

bool RuleMatches(std::string_view text, const TTextRule& rule) {
    const auto occurs = [text](const TTextRuleItem& key) { return text.find(key.KeyText) != std::string_view::npos; };
    for (const auto& key : rule.items) {
        // Exclude keys are checked in a pass of their own before any include key is searched. A
        // key whose kind is neither include nor exclude falls into both passes, so a rule holding
        // one never matches.
        if (key.RuleKindId != kRuleKindInclude && occurs(key)) {
            return false;
        }
    }
    for (const auto& key : rule.items) {
        if (key.RuleKindId != kRuleKindExclude && !occurs(key)) {
            return false;
        }
    }
    return true;
}

void TTextRuleCache::Reload(TDataMod& data) { Assign(data.LoadTextRules()); }

void TTextRuleCache::Assign(TTextRules rules) {
    // The new list is built before the lock is taken, so the lock covers only the pointer store.
    // The old list is freed when its last reader drops its copy.
    auto shared = std::make_shared<const TTextRules>(std::move(rules));
    std::lock_guard lock(mutex_);
    rules_ = std::move(shared);
}

bool TTextRuleCache::FindTextRule(const std::string& invoicePath, TTextRule& rule) const {
    const auto bytes = ReadInvoice(invoicePath);
    if (!bytes) {
        return false;
    }
    std::shared_ptr<const TTextRules> rules;
    {
        // Only the pointer is copied under the lock. Matching then runs without the lock, on a
        // list that a concurrent Assign cannot free.
        std::lock_guard lock(mutex_);
        rules = rules_;
    }
    for (const auto& candidate : rules->documents) {
        const auto text = MatchingText(*bytes, candidate.cpSrc);
        if (text && RuleMatches(*text, candidate)) {
            // rule is written only here, on a match.
            rule = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace seal::station
