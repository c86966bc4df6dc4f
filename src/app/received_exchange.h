#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace app {

// A received word read as it would have come in the other case of the Murray code: the letters
// under the figures and the figures under the letters ("PQU" is "017", ",4" is "NR"). A sender
// and a receiver that disagree on unshift-on-space garble whole words so.
std::string otherCase(std::string_view word);

// What the other station sent, read from the text received in the window (not what the
// operator typed, which shows while the transmitter is keyed): the call after the last "DE",
// and the report and serial number in the forms stations send them: "599 017", "5NN 017",
// "TU 599 017 017", "RST 599 NR 017", "599-017", with repeats, and read in the other case where a
// word came in garbled by unshift-on-space.
class ReceivedExchange : public pc::MachineObserver, public pc::SerialLine {
  public:
    static constexpr int windowBottomRow = 21;

    void characterWritten(pc::Ticks now, std::uint8_t row, std::uint8_t column,
                          std::uint8_t character) override;
    void rtsChanged(pc::Ticks, bool on) override;

    const std::string& call() const { return call_; }
    const std::string& rst() const { return rst_; }
    const std::string& serial() const { return serial_; }
    // When the call now held was first heard, and when this contact's first report or number
    // came; none yet: nothing.
    std::optional<pc::Ticks> callHeard() const { return callHeard_; }
    std::optional<pc::Ticks> exchangeHeard() const { return exchangeHeard_; }
    void clear();  // the contact is logged: the next one starts afresh
    // Takes the word under way as complete (the line ended with it, and nothing followed).
    void endWord();

  private:
    void take(const std::string& word);
    void takeExchange(std::string& field, const std::string& value, pc::Ticks heard);
    void takeSerial(const std::string& value, const std::string& word);

    bool keyed_ = false;
    std::string word_;
    pc::Ticks wordTime_ = 0;
    int lastRow_ = -1, lastColumn_ = -1;
    // The last word, read as a keyword ("DE", "RST", "NR") where it is one.
    std::string previous_;
    // A report just read, waiting for the serial number that follows it.
    std::optional<std::string> pendingRst_;
    pc::Ticks pendingRstTime_ = 0;
    // The serial just taken was a word read in the other case, which a number may yet replace.
    bool serialInOtherCase_ = false;
    std::string call_, rst_, serial_;
    std::optional<pc::Ticks> callHeard_, exchangeHeard_;
};

}  // namespace app
