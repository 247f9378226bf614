/*
 * Tests that bring a live database in line with a template database. CreationColumns pulls the
 * bracketed column names out of a CREATE TABLE text. PrepareLiveDatabase, called directly or
 * through the TDataMod constructor, rebuilds each template table in the live file and carries over
 * the rows of the columns whose names match. Each UpgradeTest gets a temporary folder with Data
 * and Df subfolders; a test writes the live file under Data and the template under Df, then runs
 * upgrade() on a manual clock. The checks read back rows, column lists, creation SQL, leftover
 * table names and the mode of a copied file.
 */
#include "sealdesk/core/dbupgrade.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "sealdesk/core/dm.h"
#include "tests/sealdesk/stationdata.h"
#include "tests/support/manualclock.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

using test::CreationSql;
using test::ExecSql;
using test::TableRows;

TEST(CreationColumnsTest, BracketedNamesOfTheDefinitions) {
    struct Case {
        const char* sql;
        std::vector<std::string> names;
    };
    // Only names in square brackets count: the unbracketed a and the primary key clause yield
    // nothing, an unclosed bracket yields no name, and empty SQL yields an empty list.
    const Case cases[] = {
        {R"(CREATE TABLE "EsdSet"([EsdNo] varchar(20), [IpPort] integer))", {"[EsdNo]", "[IpPort]"}},
        // The piece "2)" left by a type with precision and scale names nothing.
        {"CREATE TABLE T ( [a] decimal(10,2) , [b] text )", {"[a]", "[b]"}},
        {"CREATE TABLE T(a integer, [b] text, primary key(a))", {"[b]"}},
        {"CREATE TABLE T([open text)", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The SQL is streamed so a failing case can be told apart from the others.
        EXPECT_EQ(CreationColumns(c.sql), c.names) << c.sql;
    }
}

// A live database and a template made by the test, small enough to read.
class UpgradeTest : public ::testing::Test {
protected:
    std::string live() const { return temp_.folder() + "Data/sealdata.db"; }
    std::string templ() const { return temp_.folder() + "Df/sealdata.db"; }

    // Only the folders are made; neither database exists until a test writes one, which lets the
    // missing-file cases leave one of them out.
    void SetUp() override {
        fs::create_directories(temp_.path() / "Data");
        fs::create_directories(temp_.path() / "Df");
    }
    void upgrade() { PrepareLiveDatabase(live(), templ(), clock_); }

    // No table named table + "_" + ten digits is left behind.
    void expectNoLeftover() const {
        // The pattern matches any name ending in an underscore and exactly ten digits, such as
        // SignList_1234567890, whatever table it was made from.
        for (const auto& name : test::TableNames(live())) {
            EXPECT_FALSE(std::regex_match(name, std::regex(R"(.*_\d{10})"))) << name;
        }
    }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
};

TEST_F(UpgradeTest, AMissingColumnIsAddedAndTheRowsKept) {
    test::StationHome station;  // the real template
    const auto livePath = station.livePath();
    fs::create_directories(station.temp().path() / "Data");
    ExecSql(livePath,
            R"(CREATE TABLE "SignList"([signNo] integer, [signDate] varchar(10), [signTime] varchar(10), [signature] text);
               insert into SignList values(1, '240105', '1012', 'SIG1');
               insert into SignList values(2, '240105', '1013', 'SIG2');)");
    {
        // The braces destroy TDataMod before the file is read, so its construction alone must have
        // upgraded the live database.
        TDataMod data(station.home(), clock_);
    }
    const auto columns = test::ColumnNames(livePath, "SignList");
    // Thirteen is the column count of the real template's SignList; the four live columns are
    // among them.
    EXPECT_EQ(columns.size(), 13u);
    EXPECT_NE(std::find(columns.begin(), columns.end(), "docName"), columns.end());
    const auto rows = TableRows(livePath, "SignList");
    ASSERT_EQ(rows.size(), 2u);
    // The four carried values come first, and the next column, new to this table, is empty and
    // printed as <null>.
    EXPECT_TRUE(rows[0].starts_with("1|240105|1012|SIG1|<null>|")) << rows[0];
    EXPECT_EQ(CreationSql(livePath, "SignList"), CreationSql(station.home() + "Df/sealdata.db", "SignList"));
    for (const auto& name : test::TableNames(livePath)) {
        EXPECT_FALSE(std::regex_match(name, std::regex(R"(SignList_\d{10})"))) << name;
    }
    // The other tables the template has came along.
    EXPECT_NE(CreationSql(livePath, "EsdSet"), "");
}

// EsdName has no namesake in the template, so its value is dropped while EsdNo is carried and
// EsdLabel stays empty.
TEST_F(UpgradeTest, ARenamedColumnIsNotCarriedAndTheOthersAre) {
    ExecSql(templ(), R"(CREATE TABLE "EsdSet"([EsdNo] varchar(20), [EsdLabel] varchar(100)))");
    ExecSql(live(), R"(CREATE TABLE "EsdSet"([EsdNo] varchar(20), [EsdName] varchar(100));
                       insert into EsdSet values('ABC12345678', 'front desk');)");
    upgrade();
    EXPECT_EQ(TableRows(live(), "EsdSet"), std::vector<std::string>{"ABC12345678|<null>"});
    EXPECT_EQ(test::ColumnNames(live(), "EsdSet"), (std::vector<std::string>{"EsdNo", "EsdLabel"}));
    expectNoLeftover();
}

// ID meets Id and SLOG meets sLog; dt has no live counterpart and comes out empty, in the
// template's column order.
TEST_F(UpgradeTest, ColumnsMatchWithoutRegardToCase) {
    ExecSql(templ(), R"(CREATE TABLE "LogRec"([Id] integer, [dt] datetime, [sLog] text))");
    ExecSql(live(), R"(CREATE TABLE "LogRec"([ID] integer, [SLOG] text); insert into LogRec values(4, 'x');)");
    upgrade();
    EXPECT_EQ(TableRows(live(), "LogRec"), std::vector<std::string>{"4|<null>|x"});
}

TEST_F(UpgradeTest, TablesTheTemplateLacksAreLeftAlone) {
    ExecSql(templ(), R"(CREATE TABLE "LogRec"([Id] integer))");
    const std::string copySql = R"(CREATE TABLE "TxtDocCopy"([dtid] integer, [docType] varchar(100)))";
    ExecSql(live(), copySql + "; insert into TxtDocCopy values(1, 'invoice');" +
                        R"(CREATE TABLE "Extra"([a] integer); insert into Extra values(5);)");
    upgrade();
    EXPECT_EQ(CreationSql(live(), "TxtDocCopy"), copySql);
    EXPECT_EQ(TableRows(live(), "TxtDocCopy"), std::vector<std::string>{"1|invoice"});
    EXPECT_EQ(TableRows(live(), "Extra"), std::vector<std::string>{"5"});
    EXPECT_NE(CreationSql(live(), "LogRec"), "");  // the template's new table was made
}

// The NOT NULL on signNo makes the row with a NULL signNo fail to copy. SignList must then keep
// its old SQL and both rows, the log must name it, and SRpt is still upgraded.
TEST_F(UpgradeTest, AFailureInsideATableLeavesItIntactAndTheNextTableIsDone) {
    // Rows without a signNo cannot enter the template's table.
    ExecSql(templ(), R"(CREATE TABLE "SignList"([signNo] integer NOT NULL, [signDate] varchar(10), [docName] text);
                        CREATE TABLE "SRpt"([EsdNo] varchar(20), [ZNo] varchar(4), [Status] varchar(100)))");
    const std::string signSql = R"(CREATE TABLE "SignList"([signNo] integer, [signDate] varchar(10)))";
    ExecSql(live(), signSql + "; insert into SignList values(1, '240105'); insert into SignList values(NULL, '240106');" +
                        R"(CREATE TABLE "SRpt"([EsdNo] varchar(20), [ZNo] varchar(4));
                           insert into SRpt values('ABC12345678', '0001');)");
    test::LogRecorder log;
    upgrade();
    EXPECT_EQ(CreationSql(live(), "SignList"), signSql);
    EXPECT_EQ(TableRows(live(), "SignList"), (std::vector<std::string>{"1|240105", "<null>|240106"}));
    expectNoLeftover();
    EXPECT_TRUE(log.has("SignList")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(TableRows(live(), "SRpt"), std::vector<std::string>{"ABC12345678|0001|<null>"});
}

// The live table is written without brackets, so CreationColumns finds no names in it and its row
// must survive untouched.
TEST_F(UpgradeTest, ATableWhoseColumnsCannotBeToldKeepsItsRows) {
    ExecSql(templ(), R"(CREATE TABLE "LogRec"([Id] integer, [dt] datetime, [sLog] text))");
    ExecSql(live(), "CREATE TABLE LogRec(Id integer, sLog text); insert into LogRec values(1, 'kept');");
    upgrade();
    EXPECT_EQ(TableRows(live(), "LogRec"), std::vector<std::string>{"1|kept"});
}

// After the upgrade the stored creation text is the template's text exactly, not an equivalent
// one.
TEST_F(UpgradeTest, AnUpgradedTableMatchesTheTemplateAtTheNextStart) {
    const std::string templateSql = R"(CREATE TABLE "UnsignList"([unsignedNo] integer, [docName] text))";
    ExecSql(templ(), templateSql);
    ExecSql(live(), R"(CREATE TABLE "UnsignList"([unsignedNo] integer))");
    upgrade();
    EXPECT_EQ(CreationSql(live(), "UnsignList"), templateSql);
}

TEST_F(UpgradeTest, WithoutTemplateTheLiveDatabaseStaysAsItIs) {
    const std::string sql = R"(CREATE TABLE "LogRec"([Id] integer))";
    ExecSql(live(), sql + "; insert into LogRec values(3);");
    upgrade();
    EXPECT_EQ(CreationSql(live(), "LogRec"), sql);
    EXPECT_EQ(TableRows(live(), "LogRec"), std::vector<std::string>{"3"});
}

// The template is made readable by group and others, so the 0600 below shows the copy does not
// take the template's mode.
TEST_F(UpgradeTest, WithoutLiveDatabaseTheTemplateIsCopiedForItsOwnerOnly) {
    ExecSql(templ(), R"(CREATE TABLE "LogRec"([Id] integer))");
    ::chmod(templ().c_str(), 0644);
    upgrade();
    EXPECT_EQ(CreationSql(live(), "LogRec"), R"(CREATE TABLE "LogRec"([Id] integer))");
    struct stat info {};
    ASSERT_EQ(::stat(live().c_str(), &info), 0);
    // Only the permission bits are compared; the file type bits are masked off.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace seal::station
