// A short contest through the real binary: three contacts, a repeat, a dupe, and an exchange
// received in each of the forms stations send, logged to an ADIF file that a reader written
// apart from rtty's writer (tests/support/adif_check.py) accepts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "station_text.h"
#include "support/test_directory.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// The scenario's rx events for `codes` from `at` seconds on, five characters a second.
std::string received(double at, const Codes& codes) {
    std::string events;
    char event[32];
    for (const std::uint8_t code : codes) {
        std::snprintf(event, sizeof event, "%.2f rx %02X\n", at, code);
        events += event;
        at += 0.2;
    }
    return events;
}

// Seconds of the day of an ADIF time, HHMMSS.
int secondsOf(const std::string& time) {
    return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(2, 2)) * 60 +
           std::stoi(time.substr(4, 2));
}

// Runs rtty headless in `directory` with `arguments`, logging to log.adi, and gives the records
// as the independent reader reads them, one line each; empty, with the failure added, when
// either fails.
std::string loggedRecords(const testing_support::TestDirectory& directory,
                          const std::string& arguments) {
    const std::string in = "cd '" + directory.path().string() + "' && ";
    const int status = std::system(
        (in + "'" RTTY_BINARY "' --headless --adif log.adi " + arguments + " 2>err.txt").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "rtty " << arguments << ": " << directory.contents("err.txt");
        return {};
    }
    const int read = std::system((in + "/usr/bin/python3 '" RTTY_SOURCE_DIR
                                       "/tests/support/adif_check.py' log.adi >records.txt "
                                       "2>check.txt")
                                     .c_str());
    if (!WIFEXITED(read) || WEXITSTATUS(read) != 0) {
        ADD_FAILURE() << directory.contents("check.txt") << directory.contents("log.adi");
        return {};
    }
    return directory.contents("records.txt");
}

TEST(ContestSession, GivesAnAdifLogWithTheRightSerialsBandFrequencyAndTimes) {
    testing_support::TestDirectory directory;
    directory.write("contest.txt",
                    "shift-F3 EXCH = {F5}{CR}{CALL} UR RST {RST} NR {NR} {NR}{CR}{F10}\n"
                    "shift-F4 TU = {F5}{CR}TU {CALL} W1AW{CR}{LOG}{F10}\n");
    const auto codes = [](const char* text) { return channel::murrayCodesOf(text); };
    std::string scenario = "0.5 key F1\n";
    // K1ABC: the exchange sent again when asked (a repeat), theirs as RST 599 NR 017 from a
    // sender that counts on unshift-on-space.
    scenario += received(1, codes("W1AW DE K1ABC K\n"));
    scenario += "6 key shift-F3\n";
    scenario += received(14, codes("AGN\n"));
    scenario += "17 key shift-F3\n";
    scenario += received(
        25, channel::murrayCodesOf("TU RST 599 NR 017 K\n", channel::SpaceShifts::countOnUnshift));
    scenario += "31 key shift-F4\n";
    // G4XYZ: 5NN 023.
    scenario += received(37, codes("W1AW DE G4XYZ K\n"));
    scenario += "42 key shift-F3\n";
    scenario += received(50, codes("TU 5NN 023 K\n"));
    scenario += "55 key shift-F4\n";
    // DL/K1ABC/P: TU 599 031 031.
    scenario += received(60, codes("W1AW DE DL/K1ABC/P K\n"));
    scenario += "66 key shift-F3\n";
    scenario += received(75, codes("TU 599 031 031 K\n"));
    scenario += "81 key shift-F4\n";
    // K1ABC again, 599 017: a dupe, logged at the second asking.
    scenario += received(86, codes("W1AW DE K1ABC K\n"));
    scenario += "91 key shift-F3\n";
    scenario += received(99, codes("599 017 K\n"));
    scenario += "103 key shift-F4\n108 type \\x1Dl\n110 key F10\n110.5 key F10\n";
    directory.write("contest.scn", scenario);
    // The station's call and frequency from its settings file.
    directory.write("station.conf", "call = \"W1AW\"\nfreq = 14.085\n");

    const std::string read = loggedRecords(
        directory, "--script contest.scn --config station.conf --macros contest.txt --log run.log");
    ASSERT_FALSE(read.empty());

    // Each record as the reader gave it, its times taken out and kept apart.
    std::vector<std::string> records;
    std::vector<int> durations;
    std::istringstream lines(read);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream words(line);
        std::string rest;
        for (std::string word; words >> word;) {
            const auto equals = word.find('=');
            fields[word.substr(0, equals)] = word.substr(equals + 1);
            if (word.starts_with("TIME_") || word.starts_with("QSO_DATE")) continue;
            rest += (rest.empty() ? "" : " ") + word;
        }
        records.push_back(rest);
        durations.push_back(secondsOf(fields["TIME_OFF"]) - secondsOf(fields["TIME_ON"]));
    }
    // The repeat did not advance the number; the dupe was logged once, at the second asking.
    const auto record = [](const std::string& call, const char* srx, const char* stx) {
        return "BAND=20m CALL=" + call +
               " FREQ=14.085 MODE=RTTY RST_RCVD=599 RST_SENT=599 SRX=" + srx +
               " STATION_CALLSIGN=W1AW STX=" + stx;
    };
    EXPECT_EQ(records, (std::vector<std::string>{
                           record("K1ABC", "17", "1"), record("G4XYZ", "23", "2"),
                           record("DL/K1ABC/P", "31", "3"), record("K1ABC", "17", "4")}))
        << directory.contents("log.adi");
    // From the call heard to the TU that logged it (the dupe's at the second asking), to the
    // second, the run's start being the wall clock's.
    const std::vector<int> expected = {31 - 3, 55 - 39, 81 - 63, 108 - 88};
    ASSERT_EQ(durations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(durations[i], expected[i], 1.5) << "contact " << i + 1;
}

TEST(ContestSession, ARunStartedAgainMidContestGoesOnFromTheLogsLastSerial) {
    testing_support::TestDirectory directory;
    // The log of the contest's first hour: the highest number sent was 41.
    const std::string fields =
        "<QSO_DATE:8>20270102 <TIME_ON:6>120000 <BAND:3>20m <FREQ:6>14.085 <MODE:4>RTTY ";
    directory.write("log.adi", "log\n<ADIF_VER:5>3.1.4 <EOH>\n<CALL:5>G4XYZ " + fields +
                                   "<STX:2>41 <EOR>\n<CALL:5>K1ABC " + fields +
                                   "<STX:3>007 <EOR>\n<CALL:4>W1AW " + fields + "<EOR>\n");
    directory.write("exch.txt", "shift-F3 EXCH = {F5}{CR}{CALL} NR {NR}{CR}{LOG}{F10}\n");
    directory.write("again.scn",
                    "0.5 key F3\n1 type \\x1Dcdl1abc\\r\n2 key shift-F3\n6 key F10\n6.5 "
                    "key F10\n");
    const std::string records = loggedRecords(
        directory, "--script again.scn --macros exch.txt --freq 14.085 --log run.log");
    // The record the reader gives, its date and times aside.
    EXPECT_NE(records.find("BAND=20m CALL=DL1ABC FREQ=14.085 MODE=RTTY"), std::string::npos)
        << records;
    EXPECT_NE(records.find(" RST_SENT=599 STX=42 SUBMODE=ASCI"), std::string::npos) << records;
}

TEST(ContestSession, AsciiAt110BaudIsLoggedAsRttyWithTheSubmodeAsci) {
    testing_support::TestDirectory directory;
    directory.write("ascii.scn",
                    "0.5 key F3\n1 type \\x1Dcg4xyz\\r\n2 type \\x1Dl\n3 key F10\n3.5 key F10\n");
    const std::string records =
        loggedRecords(directory, "--script ascii.scn --freq 7.08 --log /dev/null");
    EXPECT_NE(records.find("BAND=40m CALL=G4XYZ FREQ=7.08 MODE=RTTY"), std::string::npos)
        << records;
    EXPECT_NE(records.find(" SUBMODE=ASCI"), std::string::npos) << records;
}

}  // namespace
