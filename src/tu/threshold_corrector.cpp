#include "tu/threshold_corrector.h"

namespace tu {

ToneLevels LevelEstimator::levels() const {
    const float mark = marks_ ? markSum_ / static_cast<float>(marks_) : 0;
    const float space = spaces_ ? spaceSum_ / static_cast<float>(spaces_) : 0;
    return {marks_ ? mark : space, spaces_ ? space : mark};
}

}  // namespace tu
