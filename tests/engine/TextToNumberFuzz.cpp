// SPDX-License-Identifier: GPL-3.0-or-later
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
#include "ModelBridge.h"
#include "Failures.h"

// TextToNumber against the model on arbitrary bytes, with "." and then ","
// as the separator. Stops at the first disagreement: the value's bits,
// success against failure, or the message.

namespace {

// Bytes outside printable ASCII, and the backslash itself, become \xHH, so a literal backslash
// cannot pass for an escape and the report stays on one line. For example, a newline byte becomes
// \x0A.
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
    // The engine reads the separator from shared state, so it is set before the call. The model is
    // given the separator as an argument.
    SetDecimalSeparator(separator);
    model::Outcome<model::Extended> engine;
    try {
        engine.value = ToModel(TextToNumber(text));
    } catch (const EConvertError &e) {
        engine.failure = model::Failure::ConvertError;
        engine.message = e.Message();
    } // anything else escapes and libFuzzer reports it
    const auto expected = model::TextToNumber(text, separator);

    // A value is compared only on success. On failure, the failure kind and the message must match
    // and the value is ignored.
    const bool agree = engine.failure == expected.failure && engine.message == expected.message &&
                       (engine.failure != model::Failure::None || engine.value == expected.value);
    if (agree)
        return;
    const auto show = [](const model::Outcome<model::Extended> &o) {
        return o.failure == model::Failure::None ? model::Hex(o.value)
                                                 : std::string(model::FailureName(o.failure)) + " " + Escaped(o.message);
    };
    std::fprintf(stderr, "TextToNumber disagrees with the model\n  separator '%c', text \"%s\"\n  engine %s\n  model  %s\n",
                 separator, Escaped(text).c_str(), show(engine).c_str(), show(expected).c_str());
    // Aborting makes libFuzzer keep this input as a crash.
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // Each input runs with both separators, so a text such as "1,5" is tried once with the comma
    // as the decimal separator and once with it as an ordinary character.
    Check(text, '.');
    Check(text, ',');
    return 0;
}
