#pragma once
#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace line {

// What the other station sent, read from the text received in the window (not what the
// operator typed, which shows while the transmitter is keyed): the call after the last "DE",
// the report after "RST" and the serial number after "NR".
class ReceivedExchange : public pc::MachineObserver, public pc::SerialLine {
  public:
    static constexpr int windowBottomRow = 21;

    void characterWritten(pc::Ticks, std::uint8_t row, std::uint8_t column,
                          std::uint8_t character) override;
    void rtsChanged(pc::Ticks, bool on) override;

    const std::string& call() const { return call_; }
    const std::string& rst() const { return rst_; }
    const std::string& serial() const { return serial_; }
    void clear();  // the contact is logged: the next one starts afresh
    // Takes the word under way as complete (the line ended with it, and nothing followed).
    void endWord();

  private:
    bool keyed_ = false;
    std::string word_, previous_;
    int lastRow_ = -1, lastColumn_ = -1;
    std::string call_, rst_, serial_;
};

}  // namespace line
