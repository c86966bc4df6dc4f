#pragma once
#include <array>
#include <cstddef>
#include <optional>

namespace tu {

// The stops a sender has lately used, in bits (the mark from the first stop bit's beginning to
// the next start): the shortest, and the usual one where they hardly vary, as a machine's do.
class StopLengths {
  public:
    void forget() {
        seen_ = 0;
        shortest_ = 1;
        regular_.reset();
    }
    void add(double stop);
    bool any() const { return seen_ > 0; }
    double shortest() const { return shortest_; }
    const std::optional<double>& regular() const { return regular_; }

  private:
    std::array<double, 6> recent_{};
    std::size_t seen_ = 0;
    double shortest_ = 1;
    std::optional<double> regular_;
};

}  // namespace tu
