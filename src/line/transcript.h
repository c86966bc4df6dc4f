#pragma once
#include <cstdio>

#include "pc/machine.h"

namespace line {

// The text that appears in the receive window (rows 0 to 21), as UTF-8 glyphs in the order
// written, with a line break wherever the window starts a new row; each line is flushed.
class Transcript : public pc::MachineObserver {
  public:
    static constexpr int windowBottomRow = 21;

    explicit Transcript(std::FILE* out) : out_(out) {}
    ~Transcript() override { finish(); }

    void characterWritten(pc::Ticks, std::uint8_t row, std::uint8_t column,
                          std::uint8_t character) override;
    void scrolled(pc::Ticks, std::uint8_t top, std::uint8_t bottom) override;
    void finish();  // ends an unfinished last line

  private:
    std::FILE* out_;
    bool started_ = false;
    bool lineOpen_ = false;
    int lastRow_ = 0;
    int lastColumn_ = 0;
    int scrollsSince_ = 0;
};

}  // namespace line
