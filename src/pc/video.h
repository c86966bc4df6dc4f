#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace pc {

struct Cell {
    std::uint8_t character = 0x20;
    std::uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct CursorPosition {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
    friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// The colour adapter's text memory (16 KiB: four 80x25 pages or eight 40x25 pages) and the BIOS
// video services the program uses. Only page 0 is shown.
class Video {
  public:
    static constexpr int rows = 25;
    static constexpr int pageCount = 8;

    explicit Video(int columns);

    int columns() const { return columns_; }
    std::uint8_t mode() const { return columns_ == 80 ? 3 : 1; }
    const Cell& cell(int page, int row, int column) const;
    CursorPosition cursor(int page) const { return cursors_[page & 7]; }
    // Bumped on every change of page 0 or its cursor, so a display redraws only when needed.
    std::uint64_t generation() const { return generation_; }

    // INT 10h
    void setCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column);  // 02h
    void scrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                  std::uint8_t bottom, std::uint8_t right);  // 06h
    void writeCharAttr(std::uint8_t page, std::uint8_t character, std::uint8_t attribute,
                       std::uint16_t count);  // 09h
    // The BIOS teletype output that DOS uses for the console: CR, LF, backspace and bell are
    // acted on, anything else is written and the cursor advances, wrapping and scrolling.
    void teletype(std::uint8_t character);

  private:
    int pageCells() const { return columns_ * rows; }
    Cell* pageBase(int page);
    void touch(int page) {
        if (page == 0) ++generation_;
    }

    int columns_;
    std::vector<Cell> memory_;
    std::array<CursorPosition, pageCount> cursors_{};
    std::uint64_t generation_ = 0;
};

}  // namespace pc
