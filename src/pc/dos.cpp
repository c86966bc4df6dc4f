/*
 * Provides console output, key input and vector access on top of the emulated video, keyboard and
 * processor. Key reads all go through readKeyByte, which waits by letting machine time run on and
 * splits an extended key over two reads; the half still owed is kept in pendingScanCode_ and
 * counts as a waiting key.
 */
#include "pc/dos.h"

#include "pc/keyboard.h"
#include "pc/processor.h"
#include "pc/scheduler.h"
#include "pc/service_costs.h"
#include "pc/video.h"

namespace pc {

void Dos::printString(std::string_view text) {
    scheduler_.service(cycles(serviceCallCycles));
    const auto end = text.find('$');
    // Without a "$", end is npos and substr gives the whole text. The row is taken before output
    // moves the cursor.
    for (auto* o : observers_)
        o->stringPrinted(scheduler_.now(), video_.cursor(0).row, text.substr(0, end));
    for (const char c : text) {
        if (c == '$') break;
        scheduler_.service(cycles(characterOutputCycles));
        if (c == '\t') {  // the console expands tabs to the next multiple of eight columns
            // Writes at least one space, so a tab at column 8 goes on to 16, while one at column 5
            // stops at 8.
            do
                video_.teletype(' ');
            while (video_.cursor(0).column % 8 != 0);
        } else {
            video_.teletype(static_cast<std::uint8_t>(c));
        }
    }
    processor_.deliverInterrupts();
}

bool Dos::keyWaiting() const {
    return pendingScanCode_ || keyboard_.hasKey();
}

std::uint8_t Dos::inputStatus() {
    // Any idling comes before the status is taken, so a key that arrives meanwhile is reported by
    // this same call.
    if (scheduler_.programWaits(Scheduler::inputStatusPoll)) processor_.idleToNextEvent();
    scheduler_.elapse(cycles(serviceCallCycles));
    const std::uint8_t status = keyWaiting() ? 0xFF : 0x00;
    scheduler_.notePollResult(Scheduler::inputStatusPoll, status);
    processor_.deliverInterrupts();
    return status;
}

std::uint8_t Dos::readKeyByte() {
    scheduler_.service(cycles(serviceCallCycles));
    // The next event need not be a key, hence the loop.
    while (!keyWaiting())
        processor_.idleToNextEvent();
    std::uint8_t byte;
    if (pendingScanCode_) {
        byte = *pendingScanCode_;
        pendingScanCode_.reset();
    } else {
        const Key key = *keyboard_.take();
        byte = key.character;
        // Up, stored as character 0 with scan code 48h, reads as 00h and then 48h.
        if (byte == 0) pendingScanCode_ = key.scanCode;
    }
    processor_.deliverInterrupts();
    return byte;
}

std::uint8_t Dos::readNoEcho() {
    return readKeyByte();
}

std::uint8_t Dos::readDirect() {
    return readKeyByte();
}

std::uint8_t Dos::flushAndRead(std::uint8_t function) {
    scheduler_.service(cycles(serviceCallCycles));
    keyboard_.flush();
    // Otherwise the next read would return the scan code of a key from before the flush.
    pendingScanCode_.reset();
    if (function == 0x07 || function == 0x08 || function == 0x01) return readKeyByte();
    return 0;
}

void Dos::setVector(std::uint8_t number, FarPointer handler) {
    scheduler_.service(cycles(serviceCallCycles));
    processor_.setVector(number, handler);
    processor_.deliverInterrupts();
}

FarPointer Dos::getVector(std::uint8_t number) {
    scheduler_.service(cycles(serviceCallCycles));
    const FarPointer handler = processor_.vector(number);
    processor_.deliverInterrupts();
    return handler;
}

}  // namespace pc
