/*
 * Thin wrappers that send each console request to the machine's BIOS video or DOS services,
 * filling in the fixed page and attribute so that callers cannot differ on them. They hold no
 * state of their own; the cursor lives in the machine.
 */
#include "console/console_services.h"

namespace console {

std::uint8_t getVideoMode(pc::Machine& pc) {
    // Gives the columns, not the mode number; runProgramWith compares it with 80.
    return pc.biosVideo().getMode().columns;
}

void setCursor(pc::Machine& pc, std::uint8_t row, std::uint8_t column) {
    pc.biosVideo().setCursor(videoPage, row, column);
}

pc::CursorPosition getCursor(pc::Machine& pc) {
    return pc.biosVideo().getCursor(videoPage);
}

void scrollWindowUp(pc::Machine& pc, std::uint8_t lines, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right) {
    pc.biosVideo().scrollUp(lines, normalAttribute, top, left, bottom, right);
}

void writeCharAttr(pc::Machine& pc, std::uint8_t character) {
    // One copy is written and the cursor stays put, so windowPutChar moves it itself.
    pc.biosVideo().writeCharAttr(character, normalAttribute, videoPage, 1);
}

void printDollarString(pc::Machine& pc, std::string_view text) {
    pc.dos().printString(text);
}

bool keyWaiting(pc::Machine& pc) {
    return pc.dos().inputStatus() != 0;
}

std::uint8_t readKeyNoEcho(pc::Machine& pc) {
    // A function key takes two calls: 0 first, then its scan code.
    return pc.dos().readNoEcho();
}

std::uint8_t readKeyDirect(pc::Machine& pc) {
    return pc.dos().readDirect();
}

std::uint8_t flushAndReadKey(pc::Machine& pc) {
    return pc.dos().flushAndRead(0x07);
}

void setInterruptVector(pc::Machine& pc, std::uint8_t number, pc::FarPointer handler) {
    pc.dos().setVector(number, handler);
}

pc::FarPointer getInterruptVector(pc::Machine& pc, std::uint8_t number) {
    return pc.dos().getVector(number);
}

void clearScreen(pc::Machine& pc) {
    // A line count of 0 blanks the whole rectangle, here all 25 rows. The cursor is not moved, so
    // callers set it afterwards.
    scrollWindowUp(pc, 0, 0, 0, 24, 79);
}

}  // namespace console
