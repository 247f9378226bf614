#pragma once

// The text-document rules as the document workers use them: the cache of the
// rules read from the database, and the match of an invoice to its rule.
// Splitting a matched invoice is textdocsplit.h.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sealdesk/core/signrules.h"

namespace seal::station {

class TDataMod;

// The code page every document has when the ESD receives it.
inline constexpr const char* kDocumentCodePage = "CP1253";

// The invoice bytes as the matcher reads them: converted from sourceCodePage
// to CP1253 through the code-page library block by block (a 1024-byte buffer
// carrying 1023 bytes, as the converter writes one byte more than it is
// given), the blocks joined. Nothing when the conversion fails.
std::optional<std::string> MatchingText(std::string_view bytes, const std::string& sourceCodePage);

// True when no exclude key (kind other than include) occurs in the text and
// every include key (kind other than exclude) does; plain case-sensitive
// search. A rule without keys matches every text.
bool RuleMatches(std::string_view text, const TTextRule& rule);

// The station's list of text-document rules, in table order. Every access
// holds the station lock, so a reload from the rules dialog never meets a
// worker halfway through a match.
class TTextRuleCache {
public:
    // Replaces the rules with those the database holds now. Called when the
    // Operation page is created and when the rules are applied or saved.
    void Reload(TDataMod& data);
    // Replaces the rules with the given ones.
    void Assign(TTextRules rules);

    // The first rule, in table order, that matches the invoice (its bytes
    // converted from the rule's code page). False when the file cannot be
    // read or no rule matches; rule is then unchanged.
    bool FindTextRule(const std::string& invoicePath, TTextRule& rule) const;

private:
    mutable std::mutex mutex_;
    // Replaced whole, never changed: a worker matching against the old rules
    // keeps them while a reload puts in the new.
    std::shared_ptr<const TTextRules> rules_ = std::make_shared<const TTextRules>();
};

}  // namespace seal::station
