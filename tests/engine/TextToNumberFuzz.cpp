#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "ExtendedModel.h"
#include "TestBits.h"
#include "Failures.h"

// TextToNumber against the model on arbitrary bytes, with "." and then ","
// as the separator. Stops at the first disagreement: the value's bits,
// success against failure, the message, or an exception flag left set.

namespace {

std::string Escaped(std::string_view text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
            out += hex;
        }
    }
    return out;
}

void Check(std::string_view text, char separator)
{
    SetDecimalSeparator(separator);
    RaiseInexact();
    model::Outcome<model::Extended> engine;
    try {
        engine.value = model::FromLongDouble(TextToNumber(text));
    } catch (const EConvertError &e) {
        engine.failure = model::Failure::ConvertError;
        engine.message = e.Message();
    } // anything else escapes and libFuzzer reports it
    const std::uint16_t status = X87Status();
    const auto expected = model::TextToNumber(text, separator);

    const bool agree = engine.failure == expected.failure && engine.message == expected.message &&
                       (engine.failure != model::Failure::None || engine.value == expected.value) &&
                       (status & 0x3F) == 0;
    if (agree)
        return;
    const auto show = [](const model::Outcome<model::Extended> &o) {
        return o.failure == model::Failure::None ? model::Hex(o.value)
                                                 : std::string(model::FailureName(o.failure)) + " " + Escaped(o.message);
    };
    std::fprintf(stderr, "TextToNumber disagrees with the model\n  separator '%c', text \"%s\"\n  engine %s, x87 status 0x%04X\n  model  %s\n",
                 separator, Escaped(text).c_str(), show(engine).c_str(), unsigned(status), show(expected).c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ext::InitFloatingPointEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    Check(text, '.');
    Check(text, ',');
    return 0;
}
