#include "cli/records.h"

#include <cstdio>

#include "cli/pin_arguments.h"
#include "trend/axis_ticks.h"
#include "trend/csv_line.h"

namespace cli {

namespace {

std::string Utf8(std::u16string_view text) {
    return trend::ToUtf8(text);
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// One JSON object built key by key, in the order added.
class JsonObject {
  public:
    JsonObject& String(std::string_view key, std::string_view value) {
        Key(key);
        AppendJsonString(text_, value);
        return *this;
    }
    // A number or a literal (true, false), written as given.
    JsonObject& Raw(std::string_view key, std::string_view value) {
        Key(key);
        text_ += value;
        return *this;
    }
    std::string Close() const { return text_ + "}"; }

  private:
    void Key(std::string_view key) {
        text_ += text_.size() == 1 ? "" : ",";
        AppendJsonString(text_, key);
        text_ += ':';
    }
    std::string text_ = "{";
};

std::string Hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value) & 0xFFFF);
    return text;
}

std::string Volts(std::int32_t raw) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", trend::RawToVolts(raw));
    return text;
}

std::string LocalTimeText(std::chrono::system_clock::time_point time) {
    const trend::LocalTime t = trend::ToLocalTime(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return text;
}

// A field of text output: "-" stands for an empty one, so that every line has its columns.
std::string TextField(std::string_view text) {
    return text.empty() ? "-" : std::string(text);
}

// The board's fields as list prints them; `openable` is nothing for a board that left.
std::string BoardFields(const device::BoardListing& board, std::optional<bool> openable,
                        std::string_view refusal, Format format, std::string_view event) {
    const std::string serial = Utf8(board.serialNumber);
    const std::string location = Utf8(board.location);
    const std::string path = Utf8(board.path);
    if (format == Format::Json) {
        JsonObject object;
        if (!event.empty()) {
            object.String("event", event);
        }
        object.String("serial", serial)
            .String("location", location)
            .String("path", path)
            .String("vid", Hex4(board.vendorId))
            .String("pid", Hex4(board.productId));
        if (openable) {
            object.Raw("openable", *openable ? "true" : "false");
            if (!*openable) {
                object.String("reason", refusal);
            }
        }
        return object.Close();
    }
    std::string line = event.empty() ? "" : std::string(event) + "\t";
    line += TextField(serial) + "\t" + TextField(location) + "\t" + path;
    if (openable) {
        line += *openable ? "\topenable" : "\tnot openable: " + std::string(refusal);
    }
    return line;
}

bool Bit(std::int32_t byte, const protocol::BoardPin& pin) {
    return (byte & protocol::PinMask(pin)) != 0;
}

std::int32_t Levels(const protocol::BoardStateRecord& state, const protocol::BoardPin& pin) {
    return pin.port == protocol::Port::B ? state.m_nPortBLevels : state.m_nPortCLevels;
}

}  // namespace

std::string FormatBoard(const device::BoardListing& board, bool openable, std::string_view refusal,
                        Format format) {
    return BoardFields(board, openable, refusal, format, "");
}

std::string FormatBoardArrived(const device::BoardListing& board, bool openable,
                               std::string_view refusal, Format format) {
    return BoardFields(board, openable, refusal, format, "add");
}

std::string FormatBoardLeft(const device::BoardListing& board, Format format) {
    return BoardFields(board, std::nullopt, "", format, "remove");
}

std::string FormatBoardNamed(const device::BoardListing& board) {
    return BoardFields(board, std::nullopt, "", Format::Text, "");
}

std::string FormatBoardVersion(std::string_view version, Format format) {
    return format == Format::Json ? JsonObject().String("version", version).Close()
                                  : std::string(version);
}

std::string FormatPin(const protocol::BoardPin& pin, const protocol::BoardStateRecord& state,
                      Format format) {
    const bool input = Bit(
        pin.port == protocol::Port::B ? state.m_nPortBDirections : state.m_nPortCDirections, pin);
    // The third number of port B's group carries its pull-ups; port C has none.
    const bool pullUp = protocol::HasPullUp(pin) && Bit(state.m_nPortBThird, pin);
    const char* level = Bit(Levels(state, pin), pin) ? "1" : "0";
    const std::string direction = input ? "in" : "out";
    const std::string mode = direction + (pullUp ? "+pullup" : "");
    switch (format) {
        case Format::Json:
            return JsonObject()
                .String("pin", pin.name)
                .String("direction", direction)
                .Raw("pull_up", pullUp ? "true" : "false")
                .Raw("level", level)
                .Close();
        case Format::Csv:
            return std::string(pin.name) + "," + mode + "," + level;
        case Format::Text:
            break;
    }
    return std::string(pin.name) + " " + mode + " " + level;
}

std::string FormatAdcReading(int channelIndex, std::int32_t raw, Format format) {
    return FormatStreamedAdc(std::nullopt, channelIndex, raw, format);
}

std::string FormatStreamedAdc(std::optional<std::chrono::system_clock::time_point> time,
                              int channelIndex, std::int32_t raw, Format format) {
    const std::string when = time ? LocalTimeText(*time) : "";
    const std::string channel = AnalogChannelName(channelIndex);
    const std::string count = std::to_string(raw);
    switch (format) {
        case Format::Json: {
            JsonObject object;
            if (time) {
                object.String("time", when);
            }
            return object.String("channel", channel)
                .Raw("raw", count)
                .Raw("volts", Volts(raw))
                .Close();
        }
        case Format::Csv:
            return (time ? when + "," : "") + channel + "," + count + "," + Volts(raw);
        case Format::Text:
            break;
    }
    return (time ? when + " " : "") + channel + " " + count + " " + Volts(raw) + " V";
}

std::string FormatStreamedLevels(std::chrono::system_clock::time_point time,
                                 const protocol::BoardStateRecord& state, Format format) {
    const std::string when = LocalTimeText(time);
    std::string line = format == Format::Json ? "" : when;
    JsonObject object;
    object.String("time", when);
    for (const protocol::BoardPin& pin : protocol::kBoardPins) {
        const char* level = Bit(Levels(state, pin), pin) ? "1" : "0";
        if (format == Format::Json) {
            object.Raw(pin.name, level);
        } else if (format == Format::Csv) {
            line += std::string(",") + level;
        } else {
            ((line += ' ') += pin.name) += std::string("=") + level;
        }
    }
    return format == Format::Json ? object.Close() : line;
}

std::string CsvHeader(Command command, StreamSource source) {
    if (command == Command::Ports) {
        return "pin,mode,level";
    }
    if (command == Command::Adc) {
        return "channel,raw,volts";
    }
    if (source == StreamSource::Adc) {
        return "time,channel,raw,volts";
    }
    std::string header = "time";
    for (const protocol::BoardPin& pin : protocol::kBoardPins) {
        (header += ',') += pin.name;
    }
    return header;
}

}  // namespace cli
