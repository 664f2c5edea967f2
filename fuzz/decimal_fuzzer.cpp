// Fuzzes the decimal conversion (baud rate, data bits, auto-send interval) against strtoll with
// saturation, through both of its entry points: a flat text and a CString.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/strings/cstring.h"
#include "framework/strings/decimal.h"
#include "fuzz/reference_models.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t expected = tarvelo_fuzz::ReferenceDecimal(text);
    const std::int32_t flat = DecimalToInt(text);
    if (flat != expected)
        tarvelo_fuzz::Mismatch("DecimalToInt(string_view)", text, flat, expected);
    const std::int32_t fromString = DecimalToInt(CString(text.data(), static_cast<CString::size_type>(size)));
    if (fromString != expected)
        tarvelo_fuzz::Mismatch("DecimalToInt(CString)", text, fromString, expected);
    return 0;
}
