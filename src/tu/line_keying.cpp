/*
 * Turns characters, breaks and RTS changes into one list of transmitter states in time order. Each
 * kind of edge waits in its own queue, and takeChangesBefore merges the three by looking only at
 * their fronts, so each queue has to be filled in time order. The levels reached and the last
 * state given are kept between calls, so the changes carry on from one `end` to the next.
 */
#include "tu/line_keying.h"

#include <cmath>

#include "tu/frame.h"

namespace tu {

void LineKeying::addCharacter(pc::Ticks start, std::uint8_t character, int dataBits,
                              pc::Parity parity, double bitTicks) {
    // Each edge is rounded from the character's start, not from the edge before, so fractions do
    // not add up: at 2.5 ticks a bit, bits 1 and 2 begin at 3 and 5.
    const auto edgeAt = [&](int bit) {
        return start + static_cast<pc::Ticks>(std::llround(bit * bitTicks));
    };
    data_.push_back({start, true});
    for (int bit = 0; bit < dataBits; ++bit)
        data_.push_back({edgeAt(1 + bit), ((character >> bit) & 1) == 0});
    int stopBit = 1 + dataBits;
    if (parity != pc::Parity::none) {
        data_.push_back({edgeAt(stopBit), !parityBitOf(character, dataBits, parity)});
        ++stopBit;
    }
    data_.push_back({edgeAt(stopBit), false});  // the stop bits and the idle line are mark
}

void LineKeying::addCharacter(pc::Ticks start, std::uint8_t character,
                              const pc::LineSettings& settings) {
    addCharacter(start, character, settings.wordLength, settings.parity,
                 static_cast<double>(settings.bitTicks()));
}

void LineKeying::takeChangesBefore(pc::Ticks end, std::vector<KeyingChange>& changes) {
    for (;;) {
        std::deque<Edge>* next = nullptr;
        // At equal times the first queue listed wins: key, then break, then data.
        for (auto* queue : {&keys_, &breaks_, &data_}) {
            if (!queue->empty() && queue->front().time < end &&
                (!next || queue->front().time < next->front().time))
                next = queue;
        }
        if (!next) return;
        const Edge edge = next->front();
        next->pop_front();
        (next == &keys_ ? keyed_ : next == &breaks_ ? breakOn_ : dataSpace_) = edge.on;
        const KeyingChange state{edge.time, keyed_, breakOn_ || dataSpace_};
        // An edge that alters nothing, such as a repeated data bit or data during a break, gives
        // no change.
        if (state.keyed != last_.keyed || state.space != last_.space) {
            changes.push_back(state);
            last_ = state;
        }
    }
}

}  // namespace tu
