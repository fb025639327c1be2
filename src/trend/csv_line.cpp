#include "trend/csv_line.h"

#include <cstdio>
#include <ctime>

#include "protocol/hex_number.h"
#include "trend/axis_ticks.h"
#include "trend/number_text.h"

namespace trend {

LocalTime ToLocalTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const std::time_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        const bool highSurrogate = code >= 0xD800 && code <= 0xDBFF;
        if (highSurrogate && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string_view CsvHeader() {
    return "time,ms_since_start,channel,raw,volts,port_b,port_c\r\n";
}

namespace {

void AppendPortLevels(std::string& line, std::optional<std::int32_t> levels) {
    line += ',';
    if (levels) {
        std::u16string hex = u"0x";
        protocol::AppendHex(hex, static_cast<std::uint32_t>(*levels), 2);
        line.append(hex.begin(), hex.end());
    }
}

}  // namespace

std::string FormatCsvLine(const CsvRecord& record) {
    const LocalTime& t = record.time;
    char fields[96];
    std::snprintf(fields, sizeof fields, "%04d-%02d-%02dT%02d:%02d:%02d.%03d,%lld,", t.year,
                  t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
                  static_cast<long long>(record.msSinceStart));
    std::string line = fields;
    line += record.channel;
    line += ',';
    line += std::to_string(record.raw);
    line += ',';
    line += FixedDecimal(RawToVolts(record.raw), 3);
    AppendPortLevels(line, record.portBLevels);
    AppendPortLevels(line, record.portCLevels);
    line += "\r\n";
    return line;
}

}  // namespace trend
