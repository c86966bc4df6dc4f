#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "tu/frame.h"
#include "tu/frame_fit.h"

namespace tu {

// Estimates the sender's bit length over an over. The lengths tried are those of the sender
// rates found on the air in the mode (or a band around any other rate); the one taken is the
// length under which the over's clean characters have fitted best on average.
class RateEstimator {
  public:
    // The lengths for the frame's rate, as multiples of its programmed bit; forgets the over.
    void setFrame(const Frame& frame);
    // What the over taught: the sender's rate is found afresh.
    void forget();
    // Fits a character under every length tried (`fitUnder` gives its fit for a length in
    // programmed bits), or, once the over has taught its rate, the lengths next to it: a
    // sender's rate does not wander within an over. Returns the fit under the length chosen,
    // its scale in `scale`.
    Fit fit(const std::function<Fit(double scale)>& fitUnder, double& scale);
    // The character fitted last was clean: its fits teach the rate. A misread one would mislead.
    void learn();
    double longestScale() const { return scales_.empty() ? 1 : scales_.back(); }

  private:
    std::vector<double> scales_;
    std::size_t unitScale_ = 0;  // the programmed rate's
    // How well each length has fitted the over's characters, averaged; and the average with
    // the character being decided.
    std::vector<double> averageFit_, pendingFit_;
    std::size_t chosen_ = 0;
    int fitted_ = 0;  // characters of the over that the lengths were fitted to
};

}  // namespace tu
