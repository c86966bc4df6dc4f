#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "line/adif_reader.h"

namespace app {

// The contacts of the log for the dupe check: the records already in the ADIF file and those
// logged since. A call is a dupe on the band and mode (with its submode) it was worked on. The
// serial numbers sent go on from the log's, so that a run started again mid-contest does not
// send 001 once more.
class WorkedCalls {
  public:
    void addRecords(const std::vector<line::AdifRecord>& records);
    void add(std::string_view call, std::string_view band, std::string_view mode,
             std::string_view submode);
    bool worked(std::string_view call, std::string_view band, std::string_view mode,
                std::string_view submode) const;
    // The highest serial number sent (STX) among the records; 0: none.
    int lastSerialSent() const { return lastSerialSent_; }

  private:
    std::set<std::string> keys_;
    int lastSerialSent_ = 0;
};

}  // namespace app
