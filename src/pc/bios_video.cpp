/*
 * Carries out the video services on the emulated display. They share one order: charge the call's
 * time to the scheduler, work on the video state, and let the processor deliver interrupts last.
 * Values to return are read before that delivery, so they show the state as the service found it.
 * Scrolls and page 0 writes are also reported to the observers.
 */
#include "pc/bios_video.h"

#include "pc/processor.h"
#include "pc/scheduler.h"
#include "pc/service_costs.h"

namespace pc {

VideoMode BiosVideo::getMode() {
    scheduler_.service(cycles(serviceCallCycles));
    const VideoMode mode{video_.mode(), static_cast<std::uint8_t>(video_.columns()), 0};
    processor_.deliverInterrupts();
    return mode;
}

void BiosVideo::setCursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    scheduler_.service(cycles(serviceCallCycles));
    video_.setCursor(page, row, column);
    processor_.deliverInterrupts();
}

CursorPosition BiosVideo::getCursor(std::uint8_t page) {
    scheduler_.service(cycles(serviceCallCycles));
    const CursorPosition at = video_.cursor(page);
    processor_.deliverInterrupts();
    return at;
}

void BiosVideo::scrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                         std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
    scheduler_.service(cycles(serviceCallCycles));
    video_.scrollUp(lines, attribute, top, left, bottom, right);
    for (auto* o : observers_)
        o->scrolled(scheduler_.now(), top, bottom);
    processor_.deliverInterrupts();
}

void BiosVideo::writeCharAttr(std::uint8_t character, std::uint8_t attribute, std::uint8_t page,
                              std::uint16_t count) {
    scheduler_.service(cycles(serviceCallCycles));
    // Observers are told of writes to page 0 only, once per call whatever the count, with the
    // cursor position where the writing starts.
    if (page == 0) {
        const CursorPosition at = video_.cursor(0);
        for (auto* o : observers_)
            o->characterWritten(scheduler_.now(), at.row, at.column, character);
    }
    video_.writeCharAttr(page, character, attribute, count);
    processor_.deliverInterrupts();
}

}  // namespace pc
