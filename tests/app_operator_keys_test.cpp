// The operator's keys in a whole run: macros typed into the PC with their fields, the call
// taken from what was received or entered, the serial number, and the contact logged in ADIF.
#include "app/operator_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "line/adif_reader.h"
#include "pc/key_names.h"
#include "station_text.h"
#include "support/test_directory.h"

namespace {

// EXCH holds {NR} twice to show that one sending repeats the same number, and the serial moves on
// only with the next sending.
const std::string bank =
    "shift-F2 ANS = {F5}{CR}{CALL} DE {MYCALL} K{CR}{F10}\n"
    "shift-F3 EXCH = {F5}{CR}{CALL} UR RST {RST} NR {NR} {NR}{CR}{F10}\n"
    "shift-F4 TU = {F5}{CR}TU {CALL} {UTC}{CR}{LOG}{F10}\n";

struct Outcome {
    std::string transcript;
    std::string adif;
};

// A 45-baud run; `received` is sent at five characters a second from 1 s on.
Outcome run(const std::string& received, const std::string& keys) {
    testing_support::TestDirectory directory;
    const std::string adifPath = (directory.path() / "log.adi").string();
    std::string scenario = "0.5 key F1\n";
    char event[32];
    double at = 1;
    for (const std::uint8_t code : channel::murrayCodesOf(received)) {
        std::snprintf(event, sizeof event, "%.2f rx %02X\n", at, code);
        scenario += event;
        at += 0.2;
    }
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    {
        app::SessionConfig config;
        config.scenario = line::parseScenario(scenario + keys, "test.scn");
        config.transcript = app::borrowedFile(out);
        config.startUtc = 1798098600;  // 2026-12-24T07:50:00Z
        config.operatorStation = {"W1AW", "599", {}};
        config.macros = host::MacroBank::parse(bank, "bank.txt");
        config.adif = adifPath;
        app::Session(std::move(config)).run();
    }
    std::fclose(out);
    Outcome result{std::string(buffer, size), directory.contents("log.adi")};
    std::free(buffer);
    return result;
}

TEST(OperatorKeys, TheSerialBelongsToTheContactARepeatSendsItAgainAndLoggingAdvancesIt) {
    // The exchange sent twice (a repeat), the contact logged; a second contact, its call
    // entered, gets the next number.
    const Outcome r = run("W1AW DE K1ABC UR RST 579 NR 042 K\n",
                          "12 key shift-F3\n24 key shift-F3\n36 key shift-F4\n"
                          "40 type \\x1Dcg4xyz\\r\n41 key shift-F3\n53 type \\x1Dl\n"
                          "54 key F10\n54.5 key F10\n");
    const auto count = [&](const std::string& line) {
        int n = 0;
        for (auto at = r.transcript.find(line); at != std::string::npos;
             at = r.transcript.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\nK1ABC UR RST 599 NR 001 001\n"), 2) << r.transcript;
    EXPECT_EQ(count("\nG4XYZ UR RST 599 NR 002 002\n"), 1) << r.transcript;
    EXPECT_NE(r.transcript.find("\nTU K1ABC 0750\n"), std::string::npos) << r.transcript;
    // The first contact began when its call came in (2.6 s), the second when its exchange
    // was sent; each ended when it was logged.
    EXPECT_EQ(r.adif,
              "ADIF log of rtty\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>rtty <EOH>\n"
              "<CALL:5>K1ABC <QSO_DATE:8>20261224 <TIME_ON:6>075003 <QSO_DATE_OFF:8>20261224 "
              "<TIME_OFF:6>075036 <MODE:4>RTTY <RST_SENT:3>599 <RST_RCVD:3>579 <STX:1>1 "
              "<SRX:2>42 <STATION_CALLSIGN:4>W1AW <EOR>\n"
              "<CALL:5>G4XYZ <QSO_DATE:8>20261224 <TIME_ON:6>075041 <QSO_DATE_OFF:8>20261224 "
              "<TIME_OFF:6>075053 <MODE:4>RTTY <RST_SENT:3>599 <STX:1>2 "
              "<STATION_CALLSIGN:4>W1AW <EOR>\n");
}

TEST(OperatorKeys, ACallEnteredWithCtrlBracketCOverridesTheOneHeardUntilTheContactIsLogged) {
    // Ctrl+] C, then G4xyz with a typing slip mended, Enter: the keys of the entry are not
    // the PC's. Once Ctrl+] L has logged the contact, the next one starts with no call, and a
    // macro that sends {CALL} is not sent at all.
    const Outcome r = run("CQ DE K1ABC K\n",
                          "6 type \\x1Dcg4xyq\\bz\\r\n7 key shift-F2\n20 type \\x1Dl\n"
                          "21 key shift-F2\n32 key F10\n32.5 key F10\n");
    EXPECT_NE(r.transcript.find("\nG4XYZ DE W1AW K\n"), std::string::npos) << r.transcript;
    EXPECT_EQ(r.transcript.find("\n DE W1AW K\n"), std::string::npos) << r.transcript;
    // The contact began when its call was sent (7 s), not when K1ABC's CQ came in.
    EXPECT_NE(r.adif.find("<CALL:5>G4XYZ <QSO_DATE:8>20261224 <TIME_ON:6>075007 "),
              std::string::npos)
        << r.adif;
    EXPECT_EQ(r.adif.find("<STX"), std::string::npos) << "no serial was sent";
}

}  // namespace

namespace {

TEST(OperatorKeys, WithNoCallToLogNothingIsWritten) {
    // The log command comes at 3 s, after the text. The header is there even though no contact was
    // logged.
    const Outcome r = run("RYRYRY\n", "3 type \\x1Dl\n4 key F10\n");
    EXPECT_EQ(r.adif, "ADIF log of rtty\n<ADIF_VER:5>3.1.4 <PROGRAMID:4>rtty <EOH>\n");
}

}  // namespace

namespace {

TEST(OperatorKeys, ThePanelShowsThePrefixWaitingTheCallBeingEnteredAndWhatALogDid) {
    pc::Machine machine;
    app::ReceivedExchange heard;
    app::OperatorKeys keys({"W1AW", "599", {}}, std::nullopt, nullptr, &heard,
                           [](pc::Ticks) { return std::time_t{0}; });
    const auto typed = [&](std::string_view text) {
        for (const char c : text) {
            const pc::Key key = pc::keyForCharacter(static_cast<std::uint8_t>(c));
            keys.keysTyped(machine, {&key, 1});
        }
    };
    EXPECT_EQ(keys.panelText(0), "");
    typed("\x1D");
    EXPECT_EQ(keys.panelText(0), "Ctrl+] 1-9 0: F1-F10, L: log, C: call");
    typed("cg4");
    EXPECT_EQ(keys.panelText(0), "CALL? G4_  (Enter, Esc)");
    typed("\x1B");
    EXPECT_EQ(keys.panelText(0), "") << "Esc drops the entry";
    typed(
        "\x1D"
        "cg4xyz\r");
    EXPECT_EQ(keys.panelText(0), "");
    EXPECT_EQ(keys.contactShown().call, "G4XYZ");
    typed("\x1Dl");
    EXPECT_EQ(keys.panelText(0), "no log: --adif FILE");
    EXPECT_EQ(keys.panelText(10 * pc::ticksPerSecond), "");
    EXPECT_EQ(keys.contactShown().call, "G4XYZ");
    // A call longer than a call can be: the prompt says why the 13th key is not taken.
    typed(
        "\x1D"
        "cve3/k1abc/qr");
    EXPECT_EQ(keys.panelText(0), "CALL? VE3/K1ABC/QR_  (Enter, Esc)");
    typed("p");
    EXPECT_EQ(keys.panelText(0), "CALL? VE3/K1ABC/QR_  12 characters at most (Enter, Esc)");
    typed("\b");
    EXPECT_EQ(keys.panelText(0), "CALL? VE3/K1ABC/Q_  (Enter, Esc)");
    typed("\x1B");
    EXPECT_FALSE(machine.keyboard().hasKey()) << "none of it reached the PC";
}

TEST(OperatorKeys, AContactTheLogCouldNotTakeIsSaidNotLoggedAndTheFailureToldOnce) {
    pc::Machine machine;
    std::vector<std::string> told;
    line::AdifLog log("/dev/full", [&](const std::string& why) { told.push_back(why); });
    app::OperatorKeys keys({"W1AW", "599", {}}, std::nullopt, &log, nullptr,
                           [](pc::Ticks) { return std::time_t{0}; });
    for (const char c : std::string_view("\x1D"
                                         "cg4xyz\r\x1Dl\x1D"
                                         "ck1abc\r\x1Dl")) {
        const pc::Key key = pc::keyForCharacter(static_cast<std::uint8_t>(c));
        keys.keysTyped(machine, {&key, 1});
    }
    EXPECT_EQ(keys.panelText(0), "not logged K1ABC: the ADIF log failed");
    EXPECT_EQ(told, std::vector<std::string>{"No space left on device"});
}

}  // namespace

namespace {

TEST(OperatorKeys, ACallWorkedBeforeOnTheBandAndModeIsADupeAndIsLoggedOnlyWhenAskedTwice) {
    testing_support::TestDirectory directory;
    const std::string path = (directory.path() / "log.adi").string();
    directory.write("log.adi",
                    "<CALL:5>K1ABC <BAND:3>20M <MODE:4>RTTY <EOR>\n"
                    "<CALL:4>G4XY <BAND:3>40m <MODE:4>RTTY <SUBMODE:4>ASCI <EOR>\n");
    app::WorkedCalls worked;
    worked.addRecords(line::readAdifFile(path));
    line::AdifLog adif(path);
    pc::Machine machine;
    std::int64_t hz = 14'085'000;
    app::ReceivedExchange heard;
    app::OperatorKeys keys(
        {"W1AW", "599", [&] { return hz ? std::optional<std::int64_t>(hz) : std::nullopt; }},
        std::nullopt, &adif, &heard, [](pc::Ticks) { return std::time_t{0}; }, worked);
    const auto typed = [&](std::string_view text) {
        for (const char c : text) {
            const pc::Key key = pc::keyForCharacter(static_cast<std::uint8_t>(c));
            keys.keysTyped(machine, {&key, 1});
        }
    };
    const auto logged = [&] { return line::readAdifFile(path).size() - 2; };

    // Captured from the received text or entered: DUPE in the panel at once.
    std::uint8_t column = 0;
    for (const char c : std::string_view("DE K1ABC "))
        heard.characterWritten(0, 4, column++, static_cast<std::uint8_t>(c));
    EXPECT_EQ(keys.contactShown().call, "K1ABC");
    EXPECT_TRUE(keys.contactShown().dupe);
    EXPECT_EQ(keys.contactShown().frequencyHz, 14'085'000);
    typed("\x1Dl");
    EXPECT_EQ(keys.panelText(0), "DUPE K1ABC on 20m: Ctrl+] L again logs it");
    // Where the panel has no room for it in full, what to do still shows.
    EXPECT_EQ(keys.panelBrief(0), "DUPE: Ctrl+] L again logs it");
    EXPECT_EQ(logged(), 0u);
    typed("\x1Dl");
    EXPECT_EQ(keys.panelText(0), "logged K1ABC");
    EXPECT_EQ(logged(), 1u);

    // This session's contacts count too; another band, or ASCII, is another contact.
    typed(
        "\x1D"
        "ck1abc\r");
    EXPECT_TRUE(keys.dupe());
    hz = 7'040'000;
    EXPECT_FALSE(keys.dupe());
    typed(
        "\x1D"
        "cg4xy\r");
    EXPECT_FALSE(keys.dupe()) << "G4XY was worked in ASCII";
    pc::LineSettings ascii;
    ascii.wordLength = 7;
    keys.settingsChanged(0, ascii);
    EXPECT_TRUE(keys.dupe());
    typed("\x1Dl");
    typed("\x1Dl");
    EXPECT_NE(directory.contents("log.adi").find("<CALL:4>G4XY <QSO_DATE:8>19700101 "
                                                 "<TIME_ON:6>000000 <QSO_DATE_OFF:8>19700101 "
                                                 "<TIME_OFF:6>000000 <BAND:3>40m <FREQ:4>7.04 "
                                                 "<MODE:4>RTTY <SUBMODE:4>ASCI"),
              std::string::npos)
        << directory.contents("log.adi");

    // With no frequency known the record has no band, and the operator is told how to give one.
    hz = 0;
    typed(
        "\x1D"
        "cab1cd\r\x1Dl");
    EXPECT_EQ(keys.panelText(0), "logged AB1CD, no band: --freq or --rig");
}

}  // namespace
