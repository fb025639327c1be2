#pragma once

#include <cstdint>

namespace protocol {

// What the board last reported; each member keeps the last value read into it.
struct BoardStateRecord {
    std::int32_t m_nPortBLevels = 0;
    std::int32_t m_nPortBDirections = 0;
    std::int32_t m_nPortBFourth = 0;
    std::int32_t m_nPortBThird = 0;
    std::int32_t m_nPortCLevels = 0;
    std::int32_t m_nPortCDirections = 0;
    std::int32_t m_nPortCThird = 0;
    std::int32_t m_nAdcValue = 0;
    std::int32_t m_nAdcSecond = 0;

    friend bool operator==(const BoardStateRecord&, const BoardStateRecord&) = default;
};

}  // namespace protocol
