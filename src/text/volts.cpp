/*
 * Scales a raw ADC reading to volts and prints it with three decimals.
 */
#include "text/volts.h"

#include "text/number_text.h"

namespace text {

double RawToVolts(std::int32_t raw) {
    return static_cast<double>(raw) * kReferenceVolts / kAdcFullScale;
}

std::string VoltsText(std::int32_t raw) {
    return FixedDecimal(RawToVolts(raw), 3);
}

}  // namespace text
