// The ADIF log's records: the band and frequency fields, and the reader that the dupe check
// uses on the records already in the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/test_directory.h"

#include "line/adif_log.h"
#include "line/adif_reader.h"
#include "line/amateur_band.h"
#include "pc/user_error.h"

namespace {

TEST(AdifRecords, BandAndFrequencyFollowFromTheFrequencyInHertz) {
    struct Case {
        std::int64_t hz;
        std::string band, megahertz;
    };
    const Case cases[] = {
        {14'085'000, "20m", "14.085"}, {3'580'150, "80m", "3.58015"},
        {7'000'000, "40m", "7.0"},     {28'120'001, "10m", "28.120001"},
        {144'000'000, "2m", "144.0"},  {14'350'001, "", "14.350001"},
        {1'799'999, "", "1.799999"},   {10'142'000, "30m", "10.142"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(line::bandOf(c.hz), c.band) << c.hz;
        EXPECT_EQ(line::formatMegahertz(c.hz), c.megahertz) << c.hz;
    }
}

TEST(AdifRecords, ARecordHasItsTimesBandFrequencyAndAsciiAsASubmode) {
    line::QsoRecord record;
    record.call = "DL/K1ABC/P";
    record.timeOn = 1798098600;        // 2026-12-24T07:50:00Z
    record.timeOff = 1798098600 + 86;  // 07:51:26
    record.frequencyHz = 14'085'000;
    record.submode = "ASCI";
    record.serialSent = "007";
    EXPECT_EQ(line::AdifLog::recordText(record),
              "<CALL:10>DL/K1ABC/P <QSO_DATE:8>20261224 <TIME_ON:6>075000 "
              "<QSO_DATE_OFF:8>20261224 <TIME_OFF:6>075126 <BAND:3>20m <FREQ:6>14.085 "
              "<MODE:4>RTTY <SUBMODE:4>ASCI <STX:1>7 <EOR>");
}

TEST(AdifRecords, TheReaderTakesWhatLoggingProgramsWrite) {
    // A header of free text, names in either case, a type indicator, data that holds '<',
    // text between fields, and a last record left without its end.
    const std::string text =
        "made by hand\n<adif_ver:5>3.1.4\n<eoh>\n"
        "<call:5>K1ABC<band:3>20M <mode:4:S>RTTY <comment:6>a<b> c <eor>\n"
        "junk <CALL:4>G4XY<BAND:3>40m<MODE:4>RTTY<SUBMODE:4>ASCI<EOR>\n"
        "<CALL:4>W1AW<BAND:3>20m";
    const auto records = line::readAdif(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].at("CALL"), "K1ABC");
    EXPECT_EQ(records[0].at("BAND"), "20M");
    EXPECT_EQ(records[0].at("MODE"), "RTTY");
    EXPECT_EQ(records[0].at("COMMENT"), "a<b> c");
    EXPECT_EQ(records[1].at("SUBMODE"), "ASCI");

    // No header; a length that runs past the end; a field without a name.
    EXPECT_EQ(line::readAdif("<CALL:5>K1ABC<EOR><CALL:9>W1").size(), 1u);
    EXPECT_EQ(line::readAdif("<:5>abcde<CALL:2>K1<EOR>"),
              (std::vector<line::AdifRecord>{{{"CALL", "K1"}}}));
    EXPECT_TRUE(line::readAdif("no header end\n<CALL:5>K1ABC<EOR>").empty());
    EXPECT_TRUE(line::readAdifFile("/nonexistent/rtty.adi").empty());
}

// Logging never holds up the terminal: a lock another program keeps is waited for a moment, then
// the record goes in all the same; a FIFO nobody reads is a failed write, told, not a wait.
TEST(AdifLogFile, ALockKeptByAnotherAndAFifoNobodyReadsDoNotHoldTheLogUp) {
    testing_support::TestDirectory directory;
    const std::string path = (directory.path() / "log.adi").string();
    line::QsoRecord record;
    record.call = "W1AW";
    line::AdifLog log(path);
    log.open();
    const int other = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(log.write(record));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    close(other);
    EXPECT_EQ(directory.contents("log.adi"),
              std::string(line::AdifLog::header) + line::AdifLog::recordText(record) + "\n");

    const std::string fifo = (directory.path() / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    line::AdifLog piped(fifo);
    EXPECT_THROW(piped.open(), pc::UserError);
}

}  // namespace
