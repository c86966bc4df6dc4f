#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace line {

// One record of an ADIF file: its fields by name in upper case ("CALL" -> "K1ABC").
using AdifRecord = std::map<std::string, std::string>;

// The records of an ADIF file's text: the header (text before <EOH>, when the file does not
// start with a field) skipped, each record's fields <NAME:LENGTH[:TYPE]>DATA up to <EOR>. Text
// between fields is ignored; a field whose length runs past the end, and a last record with no
// <EOR>, are left out.
std::vector<AdifRecord> readAdif(std::string_view text);

// The records of the file at `path`; none when it does not exist or is not a regular file. Throws
// pc::UserError when it exists and cannot be read.
std::vector<AdifRecord> readAdifFile(const std::string& path);

}  // namespace line
