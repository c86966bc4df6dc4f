#include "console/console_services.h"

namespace console {

std::uint8_t getVideoMode(pc::Machine& pc) {
    return pc.videoGetMode().columns;
}

void setCursor(pc::Machine& pc, std::uint8_t row, std::uint8_t column) {
    pc.videoSetCursor(videoPage, row, column);
}

pc::CursorPosition getCursor(pc::Machine& pc) {
    return pc.videoGetCursor(videoPage);
}

void scrollWindowUp(pc::Machine& pc, std::uint8_t lines, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right) {
    pc.videoScrollUp(lines, normalAttribute, top, left, bottom, right);
}

void writeCharAttr(pc::Machine& pc, std::uint8_t character) {
    pc.videoWriteCharAttr(character, normalAttribute, videoPage, 1);
}

void printDollarString(pc::Machine& pc, std::string_view text) {
    pc.dosPrintString(text);
}

bool keyWaiting(pc::Machine& pc) {
    return pc.dosInputStatus() != 0;
}

std::uint8_t readKeyNoEcho(pc::Machine& pc) {
    return pc.dosReadNoEcho();
}

std::uint8_t readKeyDirect(pc::Machine& pc) {
    return pc.dosReadDirect();
}

std::uint8_t flushAndReadKey(pc::Machine& pc) {
    return pc.dosFlushAndRead(0x07);
}

void setInterruptVector(pc::Machine& pc, std::uint8_t number, pc::FarPointer handler) {
    pc.dosSetVector(number, handler);
}

pc::FarPointer getInterruptVector(pc::Machine& pc, std::uint8_t number) {
    return pc.dosGetVector(number);
}

void clearScreen(pc::Machine& pc) {
    scrollWindowUp(pc, 0, 0, 0, 24, 79);
}

}  // namespace console
