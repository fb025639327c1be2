#pragma once

#include <string_view>

#include "cli/console.h"

namespace cli {

// Records on the C library's standard output, flushed line by line; messages on its standard
// error.
class StdioConsole : public Console {
  public:
    bool Record(std::string_view line) override;
    void Message(std::string_view line) override;

  private:
    bool outputClosed_ = false;
};

}  // namespace cli
