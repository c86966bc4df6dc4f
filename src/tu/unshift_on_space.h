#pragma once
#include <cstdint>

namespace tu {

// Murray codes that the two sides of unshift on space look at.
inline constexpr std::uint8_t murraySpace = 4, murrayFigs = 27, murrayLtrs = 31;

// Most receivers today fall back to letters at each space they decode ("unshift on space");
// a sender that does not repeat FIGS after a space has its figures read as letters there.
// Follows the codes sent, in order, and says before which one a FIGS must go so that such a
// receiver reads it in figures case as meant. The FIGS does no harm to a receiver that keeps
// the case across a space.
class FiguresAfterSpace {
  public:
    bool figsNeededBefore(std::uint8_t code);
    void reset() { *this = {}; }
    bool figures() const { return figures_; }  // the case of the last shift sent

  private:
    bool figures_ = false;
    bool spaceSince_ = false;  // a space went out in figures case since the last shift
};

// The other way: for a sender that counts on the receiver unshifting on space, says after
// which decoded code (a space, while the stream is in figures case) an LTRS must be handed
// on, so that a receiver that keeps the case across a space reads what was meant.
class LettersAfterSpace {
  public:
    bool ltrsNeededAfter(std::uint8_t code);
    void reset() { *this = {}; }

  private:
    bool figures_ = false;
};

}  // namespace tu
