/*
 * Builds the lines that commands print, one string per record and without a line end, as text, CSV
 * or JSON. Boards go through BoardFields, which leaves out what a caller does not supply; ADC
 * readings go through FormatStreamedAdc, with or without a time. JSON is put together by
 * JsonObject, which handles commas and escaping. The CSV headers are separate functions, so their
 * columns must be kept in step with the formatters by hand.
 */
#include "cli/records.h"

#include <cstdio>

#include "protocol/board_pins.h"
#include "text/hex_number.h"
#include "text/local_time.h"
#include "text/utf8.h"
#include "text/volts.h"

namespace cli {

namespace {

// Escapes quotes, backslashes and control characters; other bytes, those of UTF-8 sequences
// included, pass unchanged.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character in the test below; as unsigned it is 195.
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
    // Returns the object itself, so that calls can be chained.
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
    // Adds the brace to a copy; the object itself stays open.
    std::string Close() const { return text_ + "}"; }

  private:
    void Key(std::string_view key) {
        // A size of 1 means that only the opening brace is there, so the first key gets no comma
        // and each later one does.
        text_ += text_.size() == 1 ? "" : ",";
        AppendJsonString(text_, key);
        text_ += ':';
    }
    std::string text_ = "{";
};

// A USB id as "0x04d8".
std::string UsbIdText(int id) {
    std::string shown = "0x";
    // The mask keeps the low 16 bits, so that a negative or larger int cannot give more than four
    // digits.
    text::AppendHex(shown, static_cast<std::uint32_t>(id) & 0xFFFF, 4);
    return shown;
}

std::string TimeText(std::chrono::system_clock::time_point time) {
    return text::LocalTimeText(text::ToLocalTime(time));
}

// A field of text output: "-" stands for an empty one, so that every line has its columns.
std::string TextField(std::string_view text) {
    return text.empty() ? "-" : std::string(text);
}

// The board's fields as list prints them; `openable` is nothing for a board that left.
std::string BoardFields(const device::BoardListing& board, std::optional<bool> openable,
                        std::string_view refusal, Format format, std::string_view event) {
    const std::string serial = text::ToUtf8(board.serialNumber);
    const std::string location = text::ToUtf8(board.location);
    const std::string path = text::ToUtf8(board.path);
    if (format == Format::Json) {
        JsonObject object;
        // An empty event means a plain listing, and the key is left out rather than written empty.
        if (!event.empty()) {
            object.String("event", event);
        }
        object.String("serial", serial)
            .String("location", location)
            .String("path", path)
            .String("vid", UsbIdText(board.vendorId))
            .String("pid", UsbIdText(board.productId));
        if (openable) {
            object.Raw("openable", *openable ? "true" : "false");
            // The reason appears only with a refusal, so a reader must not expect the key in each
            // object.
            if (!*openable) {
                object.String("reason", refusal);
            }
        }
        return object.Close();
    }
    // Text lines are separated by tabs: the event if there is one, serial, location, path, then
    // the access if known. Csv has no form of its own here and gives this line too.
    std::string line = event.empty() ? "" : std::string(event) + "\t";
    line += TextField(serial) + "\t" + TextField(location) + "\t" + path;
    if (openable) {
        line += *openable ? "\topenable" : "\tnot openable: " + std::string(refusal);
    }
    return line;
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

// Passes no access, since a board that is gone cannot be opened.
std::string FormatBoardLeft(const device::BoardListing& board, Format format) {
    return BoardFields(board, std::nullopt, "", format, "remove");
}

// Always text, whatever format the command was given.
std::string FormatBoardNamed(const device::BoardListing& board) {
    return BoardFields(board, std::nullopt, "", Format::Text, "");
}

std::string FormatBoardVersion(std::string_view version, Format format) {
    return format == Format::Json ? JsonObject().String("version", version).Close()
                                  : std::string(version);
}

std::string FormatPin(const protocol::BoardPin& pin, const protocol::BoardStateRecord& state,
                      Format format) {
    const protocol::PinSetting reported = protocol::ReportedPinSetting(state, pin);
    // Kept as "1" or "0", which serves both as a JSON number and as a text or CSV field.
    const char* level = reported.levelHigh ? "1" : "0";
    const std::string direction = reported.input ? "in" : "out";
    // Text and CSV join direction and pull-up, as in "in+pullup", the form that ParsePortSetup
    // reads; JSON keeps them apart under two keys.
    const std::string mode = direction + (reported.pullUp ? "+pullup" : "");
    switch (format) {
        case Format::Json:
            return JsonObject()
                .String("pin", pin.name)
                .String("direction", direction)
                .Raw("pull_up", reported.pullUp ? "true" : "false")
                .Raw("level", level)
                .Close();
        case Format::Csv:
            return std::string(pin.name) + "," + mode + "," + level;
        case Format::Text:
            // Leaves the switch for the return below, which gives the text form.
            break;
    }
    return std::string(pin.name) + " " + mode + " " + level;
}

std::string FormatAdcReading(int channelIndex, std::int32_t raw, Format format) {
    // A single reading is a streamed one without its time, so both keep the same fields.
    return FormatStreamedAdc(std::nullopt, channelIndex, raw, format);
}

std::string FormatStreamedAdc(std::optional<std::chrono::system_clock::time_point> time,
                              int channelIndex, std::int32_t raw, Format format) {
    const std::string when = time ? TimeText(*time) : "";
    const std::string channel = text::ToUtf8(protocol::AnalogChannelName(channelIndex));
    const std::string count = std::to_string(raw);
    switch (format) {
        case Format::Json: {
            JsonObject object;
            if (time) {
                object.String("time", when);
            }
            // Raw writes without quotes, so VoltsText has to give a bare number for the JSON to be
            // valid; the unit is added only in the text form.
            return object.String("channel", channel)
                .Raw("raw", count)
                .Raw("volts", text::VoltsText(raw))
                .Close();
        }
        case Format::Csv:
            // The same order as AdcCsvHeader, whose `timed` must match whether a time is given
            // here.
            return (time ? when + "," : "") + channel + "," + count + "," + text::VoltsText(raw);
        case Format::Text:
            break;
    }
    return (time ? when + " " : "") + channel + " " + count + " " + text::VoltsText(raw) + " V";
}

std::string FormatStreamedLevels(std::chrono::system_clock::time_point time,
                                 const protocol::BoardStateRecord& state, Format format) {
    const std::string when = TimeText(time);
    // Both `line` and `object` start with the time, but the loop fills only the one that the
    // format returns.
    std::string line = format == Format::Json ? "" : when;
    JsonObject object;
    object.String("time", when);
    for (const protocol::BoardPin& pin : protocol::kBoardPins) {
        // Picks the pin's bit out of the two ports' level values that the last decoded reply left
        // in `state`.
        const char* level =
            protocol::PinBit(pin, state.m_nPortBLevels, state.m_nPortCLevels) ? "1" : "0";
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

// Names the columns that FormatPin writes for CSV, in its order.
std::string PinCsvHeader() {
    return "pin,mode,level";
}

std::string AdcCsvHeader(bool timed) {
    return timed ? "time,channel,raw,volts" : "channel,raw,volts";
}

std::string LevelsCsvHeader() {
    std::string header = "time";
    // Walks the same pin table as FormatStreamedLevels, so that each name stands over its own
    // level even if the table changes.
    for (const protocol::BoardPin& pin : protocol::kBoardPins) {
        (header += ',') += pin.name;
    }
    return header;
}

}  // namespace cli
