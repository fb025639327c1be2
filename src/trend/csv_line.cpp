/*
 * Builds the text of a recording: a fixed header and, per record, one line whose fields are
 * appended in the header's order, so the two must change together.
 */
#include "trend/csv_line.h"

#include "text/hex_number.h"
#include "text/volts.h"

namespace trend {

std::string_view CsvHeader() {
    return "time,ms_since_start,channel,raw,volts,port_b,port_c\r\n";
}

namespace {

// The comma goes in even without levels, so each line keeps its seven fields: 16 gives ",0x10",
// none gives "," alone.
void AppendPortLevels(std::string& line, std::optional<std::int32_t> levels) {
    line += ',';
    if (levels) {
        line += "0x";
        text::AppendHex(line, static_cast<std::uint32_t>(*levels), 2);
    }
}

}  // namespace

std::string FormatCsvLine(const CsvRecord& record) {
    std::string line = text::LocalTimeText(record.time);
    line += ',';
    line += std::to_string(record.msSinceStart);
    line += ',';
    line += record.channel;
    line += ',';
    line += std::to_string(record.raw);
    line += ',';
    line += text::VoltsText(record.raw);
    AppendPortLevels(line, record.portBLevels);
    AppendPortLevels(line, record.portCLevels);
    line += "\r\n";
    return line;
}

}  // namespace trend
