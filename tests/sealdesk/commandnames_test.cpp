/*
 * These tests check how a command file in the request folder is mapped to its invoice and answer
 * files. A name must start with one of the command prefixes, compared without regard to case. The
 * rest of the name, extension included, is appended to the invoice and answer prefixes of the same
 * triple. foldersWith builds TCommandFolders from two fixed folders and three semicolon-separated
 * prefix lists, and CommandRecFor either returns the full record or returns nothing. A second test
 * checks that CommandFoldersFrom gives each folder exactly one trailing slash and splits the
 * settings' lists into triples in order.
 */
#include "sealdesk/road/commandnames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using seal::station::CommandRecFor;
using seal::station::PrefixTriples;
using seal::station::TCommandFolders;
using seal::station::TCommandRec;

// Both folders end in a slash, so a bare file name concatenated to them gives a full path; the
// expected records below are built the same way.
constexpr const char* kRequest = "/srv/req/";
constexpr const char* kAnswer = "/srv/ans/";

// Each field is a raw semicolon-separated list as the settings hold it; entry i of the three lists
// together forms triple i.
struct PrefixLists {
    const char* invoice;
    const char* command;
    const char* answer;
};

constexpr PrefixLists kDefaults{"Invoice", "Command", "Answer"};
// The second command prefix begins with the first one, so "CommandB7.txt" starts with both; this
// is the list that exercises longest-match selection.
constexpr PrefixLists kWithB{"Invoice;InvoiceB", "Command;CommandB", "Answer;AnswerB"};

// The answer folder is passed as the second folder; only answer files are placed under it.
TCommandFolders foldersWith(const PrefixLists& lists) {
    return {kRequest, kAnswer, PrefixTriples(lists.invoice, lists.command, lists.answer)};
}

TEST(CommandNames, ACommandFileLeadsToItsInvoiceAndAnswer) {
    struct Case {
        const char* what;
        PrefixLists lists;
        const char* name;
        // nullopt means the name must yield no record; otherwise the pair gives the invoice and
        // answer file names without their folders.
        std::optional<std::pair<const char*, const char*>> invoiceAndAnswer;
    };
    // Besides prefix matching, the cases show several limits: when the lists differ in length,
    // only the first triple is formed; an empty command prefix matches no file but leaves its
    // triple's position in place; empty invoice and answer lists leave the bare identifier; a
    // prefix containing a separator or "..", or a name with a control character, yields no record.
    const Case cases[] = {
        {"the defaults", kDefaults, "Command0001.txt", {{"Invoice0001.txt", "Answer0001.txt"}}},
        {"the extension belongs to the identifier", kDefaults, "Command7", {{"Invoice7", "Answer7"}}},
        {"the prefix alone: an empty identifier", kDefaults, "Command", {{"Invoice", "Answer"}}},
        {"the prefix compared without regard to case", kDefaults, "COMMAND5.txt", {{"Invoice5.txt", "Answer5.txt"}}},
        {"only the start counts, not a later occurrence", kDefaults, "XCommand1.txt", std::nullopt},
        {"a name under no prefix", kDefaults, "Invoice0001.txt", std::nullopt},
        {"both prefixes in the name: the longer wins", kWithB, "CommandB7.txt", {{"InvoiceB7.txt", "AnswerB7.txt"}}},
        {"the first prefix only", kWithB, "Command7.txt", {{"Invoice7.txt", "Answer7.txt"}}},
        {"the longer prefix wins when listed first", {"InvoiceB;Invoice", "CommandB;Command", "AnswerB;Answer"},
         "CommandB7.txt", {{"InvoiceB7.txt", "AnswerB7.txt"}}},
        // A later prefix no longer than the first: the file belongs to the
        // prefix it starts with, never to a triple whose prefix it lacks.
        {"a later, shorter prefix owns its files", {"InvoiceB;Invoice", "CommandB;Command", "AnswerB;Answer"},
         "Command7.txt", {{"Invoice7.txt", "Answer7.txt"}}},
        {"a later prefix of the same length owns its files", {"Invoice;Order", "Command;Ticket", "Answer;Reply"},
         "Ticket7.txt", {{"Order7.txt", "Reply7.txt"}}},
        {"lists of different lengths: only the first triple", {"Invoice", "Command;Ticket", "Answer"}, "Ticket7.txt",
         std::nullopt},
        {"lists of different lengths, first prefix", {"Invoice", "Command;Ticket", "Answer"}, "Command7.txt",
         {{"Invoice7.txt", "Answer7.txt"}}},
        {"an empty command prefix takes no file", {"Other;Invoice", ";Command", "Reply;Answer"}, "Invoice1.txt",
         std::nullopt},
        {"the triple behind an empty command prefix still works", {"Other;Invoice", ";Command", "Reply;Answer"},
         "Command1.txt", {{"Invoice1.txt", "Answer1.txt"}}},
        {"empty invoice and answer lists", {"", "Command", ""}, "Command1.txt", {{"1.txt", "1.txt"}}},
        {"an invoice prefix that leaves the folder", {"../Invoice", "Command", "Answer"}, "Command1.txt", std::nullopt},
        {"an answer prefix with a separator", {"Invoice", "Command", "x/Answer"}, "Command1.txt", std::nullopt},
        {"a control character in the name", kDefaults, "Command1\n.txt", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rec = CommandRecFor(std::string(kRequest) + c.name, foldersWith(c.lists));
        // ASSERT rather than EXPECT, because a mismatch here would otherwise go on to dereference
        // an empty invoiceAndAnswer; note that it also ends the remaining cases.
        ASSERT_EQ(rec.has_value(), c.invoiceAndAnswer.has_value());
        if (rec) {
            // The invoice is expected under kRequest, beside the command file, and only the answer
            // goes to kAnswer. For example, "Command0001.txt" gives "/srv/req/Invoice0001.txt" and
            // "/srv/ans/Answer0001.txt".
            EXPECT_EQ(*rec, (TCommandRec{std::string(kRequest) + c.name, std::string(kRequest) + c.invoiceAndAnswer->first,
                                         std::string(kAnswer) + c.invoiceAndAnswer->second}));
        }
    }
}

TEST(CommandNames, FoldersComeFromTheSettingsWithTheirTrailingSlash) {
    seal::station::TConfigRec config;
    // One folder lacks the trailing slash and one already has it, to show that a slash is added
    // when missing and is never doubled.
    config.RequestFile = "/srv/req";
    config.AnswerFile = "/srv/ans/";
    config.InvFilePrefix = "Invoice;InvoiceB";
    config.CmdFilePrefix = "Command;CommandB";
    config.AnsFilePrefix = "Answer;AnswerB";
    const auto folders = seal::station::CommandFoldersFrom(config);
    EXPECT_EQ(folders.RequestFolder, "/srv/req/");
    EXPECT_EQ(folders.AnswerFolder, "/srv/ans/");
    // Triples come out in list order, pairing the first entry of each list, then the second.
    EXPECT_EQ(folders.triples, (std::vector<seal::station::TPrefixRec>{{"Invoice", "Command", "Answer"},
                                                                       {"InvoiceB", "CommandB", "AnswerB"}}));
}

}  // namespace
