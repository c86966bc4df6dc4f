#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/cell_grid.h"
#include "host/screen_composer.h"

namespace host {

// What the tuning indicator shows of the software terminal unit's receiver.
struct TuningSnapshot {
    double markHz = 2125, spaceHz = 2295;  // the tones the receiver is on
    double markDb = -120, spaceDb = -120;  // the input's level at each, dB of full scale
    std::optional<double> afcHz;           // how far it has followed from the set tones
    bool autoMark = false;                 // it found the pair itself
    bool squelchOpen = false;
    std::optional<double> recordingLeft;  // a recording: seconds until its end (0: ended)
    // The input's levels (dB of full scale) in equal bins from stripLowHz to stripHighHz.
    double stripLowHz = 0, stripHighHz = 0;
    std::vector<float> strip;
    // Where a signal is heard that the receiver's tones miss, and the key that takes it; in
    // full and in short (empty: none).
    std::string hint, hintBrief;
};

// How many bins a strip of the grid's room holds (0: no room for one).
int tuningStripBins(const CellGrid& grid, const GridLayout& layout);

// Draws the indicator into the room the layout leaves: on the panel's row the levels (an
// essential), then the tones, the AFC offset, the squelch (lit while open) and the recording's
// end (details), and the hint as a notice;
// the strip on the first free row when the terminal has one, as block glyphs (a one-line
// waterfall, scaled to its strongest bin), the receiver's tones in reverse video, with the
// band's edges in Hz.
void renderTuningIndicator(CellGrid& grid, GridLayout& layout, const TuningSnapshot& shown);

}  // namespace host
