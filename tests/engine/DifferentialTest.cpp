// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Conversions.h"
#include "DecimalSeparator.h"
#include "Extended.h"
#include "ExtendedModel.h"
#include "FailureText.h"
#include "LinkBudget.h"
#include "ModelBridge.h"
#include "TestBits.h"
#include "TestShare.h"
#include "../TestFields.h"

// The engine against the independent model of ExtendedModel.h on generated
// inputs: conversions, the logarithm, the rounding and whole presses. Every
// case comes from one mt19937_64 with a fixed start value, so a run is
// repeatable and a reported case number finds its input again.

namespace {

using model::Extended;
using model::Failure;
using Fields = InputTexts;
using enum InputField;

// Each test seeds its generator with this value plus its own offset, so each test draws its own
// repeatable stream.
constexpr std::uint64_t kStartValue = 0x50454C4C4F4D4152;

// Case counts of the random tests, each passed through Share.
const int kPresses = int(Share(100'000));
const int kTexts = int(Share(100'000));
const int kValues = int(Share(20'000));

// Enough reported cases to debug from; the rest are only counted.
constexpr int kReportedMismatches = 12;


// Quotes a text for a failure report. Quotes and backslashes get a backslash, and control and
// non-ASCII bytes are written as \xHH. A text over 240 characters is cut to its first 120, its
// length, and its last 60.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    const std::size_t shown = text.size() > 240 ? 120 : text.size();
    const auto put = [&out](std::string_view part) {
        for (const unsigned char c : part) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                // "\xHH" plus its terminating NUL takes 5 bytes, which fits the 8-byte buffer.
                std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(c));
                out += hex;
            } else {
                out += char(c);
            }
        }
    };
    put(text.substr(0, shown));
    if (shown < text.size()) {
        out += "...(" + std::to_string(text.size()) + " characters)...";
        // Only reached when the text is longer than 240, so the last 60 characters always exist
        // and do not overlap the first 120.
        put(text.substr(text.size() - 60));
    }
    return out + "\"";
}

// Runs `call` and records the engine's failure the way the model names it:
// by its class name, anything but the calculation's four as Unexpected.
template <class Call>
void CaptureFailure(Call &&call, Failure &failure, std::string &message)
{
    try {
        call();
    } catch (...) {
        const std::string name = FailureClassName(std::current_exception());
        failure = Failure::Unexpected;
        // The failure is matched by class name against the model's four names. A name that matches
        // none of them stays Unexpected.
        for (const Failure f : {Failure::ConvertError, Failure::ZeroDivide, Failure::InvalidOp, Failure::Overflow})
            if (name == model::FailureName(f))
                failure = f;
        // The message is kept for every failure, Unexpected ones included, and Same compares it.
        message = FailureMessage(std::current_exception());
    }
}

// Shows an outcome either as its value, through show, or as the failure's name followed by the
// quoted message.
template <class T>
std::string Describe(const model::Outcome<T> &outcome, const std::function<std::string(const T &)> &show)
{
    if (outcome.failure == Failure::None)
        return show(outcome.value);
    return std::string(model::FailureName(outcome.failure)) + " \"" + outcome.message + "\"";
}

// Two outcomes match when the failure kind and the message match. The values are compared only
// when both succeeded, so two equal ConvertErrors count as the same whatever their value fields
// hold.
template <class T>
bool Same(const model::Outcome<T> &a, const model::Outcome<T> &b)
{
    if (a.failure != b.failure || a.message != b.message)
        return false;
    return a.failure != Failure::None || a.value == b.value;
}

// Collects mismatches: the first few in full, all of them counted.
class Mismatches {
public:
    // Every mismatch is counted, but only the first kReportedMismatches become gtest failures with
    // their full text. Count feeds the final check, which reports the total.
    void Add(const std::string &what)
    {
        if (++count_ <= kReportedMismatches)
            ADD_FAILURE() << what;
    }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

// Sets the process-wide separator before each conversion. The engine's result is carried into the
// model's representation, so both sides compare in one form.
model::Outcome<Extended> EngineTextToNumber(std::string_view text, char separator)
{
    SetDecimalSeparator(separator);
    model::Outcome<Extended> out;
    CaptureFailure([&] { out.value = ToModel(TextToNumber(text)); }, out.failure, out.message);
    return out;
}

// Both sides are shown through model::Hex, so their texts line up in a report.
std::string ShowExtended(const Extended &x) { return model::Hex(x); }

// Random field texts of every shape the conversion meets.
class TextMaker {
public:
    // The same start value gives the same sequence of texts, so a case number can be replayed.
    explicit TextMaker(std::uint64_t start) : random_(start) {}

    std::mt19937_64 &Random() { return random_; }
    // Both bounds are included, as uniform_int_distribution gives. A fresh distribution each call
    // keeps all state in random_.
    long long Uniform(long long low, long long high)
    {
        return std::uniform_int_distribution<long long>(low, high)(random_);
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    template <class T>
    const T &Pick(const std::vector<T> &items) { return items[std::size_t(Uniform(0, long(items.size()) - 1))]; }

    // With leadingZero false only the first digit is drawn from 1 to 9. Digits(3, false) can give
    // "507" but never "057".
    std::string Digits(long long count, bool leadingZero = true)
    {
        std::string digits;
        for (long long i = 0; i < count; ++i)
            digits += char('0' + Uniform(i == 0 && !leadingZero ? 1 : 0, 9));
        return digits;
    }
    // Blanks are spaces only, since a tab anywhere makes the text invalid.
    std::string Blanks() { return Chance(0.85) ? "" : std::string(std::size_t(Uniform(1, 3)), ' '); }
    // With probability p there is a sign, minus or plus with even odds.
    std::string Sign(double p = 0.3) { return Chance(p) ? (Chance(0.5) ? "-" : "+") : ""; }

    // What people type: whole numbers and short decimals.
    std::string Ordinary(char separator, long long maxWhole, bool signs)
    {
        // A minus is only possible when signs is true, and then 30% of the time. Plus never
        // appears in this shape.
        std::string text = signs && Chance(0.3) ? "-" : "";
        text += std::to_string(Uniform(0, maxWhole));
        // A separator with one to three fraction digits is added 40% of the time.
        if (Chance(0.4))
            text += separator + Digits(Uniform(1, 3));
        return Blanks() + text + Blanks();
    }

    std::string Exponent()
    {
        std::string mark = Chance(0.5) ? "E" : "e";
        // Eight shapes: the mark with no digits, which the engine accepts as exponent zero; any
        // exponent up to 4999; the 4900s next to the limit; negative exponents around the
        // denormals; 4920 to 4940; leading zeros before up to 600; 300 to 330 near the double
        // range; and small exponents.
        switch (Uniform(0, 7)) {
        case 0: return mark + Pick<std::string>({"", "+", "-"});
        case 1: return mark + Sign(0.7) + std::to_string(Uniform(0, 4999));
        case 2: return mark + Sign(0.5) + std::to_string(Uniform(4900, 4999));
        case 3: return mark + "-" + std::to_string(Uniform(4925, 4965)); // denormals and below
        case 4: return mark + Sign(0.5) + std::to_string(Uniform(4920, 4940));
        case 5: return mark + Sign(0.5) + std::string(std::size_t(Uniform(1, 4)), '0') + std::to_string(Uniform(0, 600));
        case 6: return mark + Sign(0.5) + std::to_string(Uniform(300, 330));
        default: return mark + Sign(0.5) + std::to_string(Uniform(0, 40));
        }
    }

    // Valid syntax with mantissas of any length and exponents across the range.
    std::string AnyNumber(char separator)
    {
        std::string mantissa;
        // Six mantissa shapes: up to 19 digits; 20 to 45 digits; short whole with a long fraction;
        // 15 to 25 digits on both sides of the separator; many leading zeros; and a fraction with
        // no whole part.
        switch (Uniform(0, 5)) {
        case 0: mantissa = Digits(Uniform(0, 19)); break;
        case 1: mantissa = Digits(Uniform(20, 45)); break;
        case 2: mantissa = Digits(Uniform(0, 8)) + separator + Digits(Uniform(0, 30)); break;
        case 3: mantissa = Digits(Uniform(15, 25)) + separator + Digits(Uniform(0, 25)); break;
        case 4: mantissa = std::string(std::size_t(Uniform(0, 40)), '0') + Digits(Uniform(1, 20)); break;
        default: mantissa = separator + Digits(Uniform(0, 40)); break;
        }
        // Digits(0) gives an empty string. Without this step a text such as "E5" would come out,
        // which is invalid, although this method is meant to give valid syntax.
        if (mantissa.empty())
            mantissa = "0";
        const std::string exponent = Chance(0.6) ? Exponent() : "";
        return Blanks() + Sign() + mantissa + exponent + Blanks();
    }

    // Values at the edges of the extended range, and p around -5120.
    std::string Extreme(char separator)
    {
        switch (Uniform(0, 5)) {
        case 0: { // next to the largest finite value
            // The largest finite value has exponent 0x7FFE and all significand bits set. It is
            // stepped down by zero to three ulps, then written with 15 to 25 digits.
            const Extended near = model::StepUlps(Extended{0x7FFE, ~0ULL}, -int(Uniform(0, 3)));
            std::string text = model::DecimalText(near, int(Uniform(15, 25)), separator);
            const std::size_t last = text.find('E') - 1;
            // The digit just before the 'E' is moved by −1, 0 or +1, wrapping within 0 to 9. For
            // example, 7 with a draw of 0 becomes (7 + 0 + 9) % 10 = 6. The text then lands just
            // above or below the limit.
            text[last] = char('0' + (text[last] - '0' + Uniform(0, 2) + 9) % 10);
            return Sign() + text;
        }
        case 1: { // the scale p near the zero rule: M of many digits, a long fraction
            const long long digits = Uniform(1, 400);
            const long long power = Uniform(-5126, -5110);
            // Writing the exponent as power + fraction keeps it at −4999 or above. For power
            // −5120, at least 121 digits must follow the separator. When the mantissa is shorter
            // than that, the exponent is clamped to −4999 instead.
            const long long minFraction = std::max(0LL, -4999 - power);
            if (minFraction > digits)
                return Sign() + Digits(digits) + "E" + std::to_string(std::max(power, -4999LL));
            const long long fraction = Uniform(minFraction, digits);
            const std::string all = Digits(digits);
            return Sign() + all.substr(0, std::size_t(digits - fraction)) + separator +
                   all.substr(std::size_t(digits - fraction)) + "E" + std::to_string(power + fraction);
        }
        case 2: // a mantissa that alone reaches the top of the range
            // A 1 followed by 4925 to 4935 digits is about 10^4925 to 10^4935, on both sides of
            // the largest extended value of about 1.19 × 10^4932. A negative exponent is sometimes
            // added as well.
            return Sign() + "1" + Digits(Uniform(4925, 4935)) + (Chance(0.5) ? "E-" + std::to_string(Uniform(0, 4999)) : "");
        case 3: // denormals from their exact digits, cut short
            // Exponent field 0 with a random significand shifted right by 1 to 63 gives denormals
            // of every size, written with 1 to 30 digits.
            return Sign() + model::DecimalText(Extended{0, Random()() >> Uniform(1, 63)}, int(Uniform(1, 30)), separator);
        case 4: { // the largest finite value's digits as a plain whole number
            // With a digit count of 0, the exact digits are written as one plain whole number.
            // Half the time the last digit is replaced, which moves the value slightly above or
            // below the limit.
            std::string whole = model::DecimalText(model::StepUlps(Extended{0x7FFE, ~0ULL}, -int(Uniform(0, 2))), 0, separator);
            if (Chance(0.5))
                whole.back() = char('0' + Uniform(0, 9));
            return whole;
        }
        default: // connector counts next to the double range's limit, 2^1026 - 2^972
            return Sign() + model::DecimalText(model::StepUlps(Extended{0x4401, 0xFFFFFFFFFFFFF800}, int(Uniform(-3, 3))),
                                               int(Uniform(16, 24)), separator);
        }
    }

    // Texts that break the syntax somewhere, and some that only look as if.
    std::string Invalid(char separator)
    {
        static const std::vector<std::string> fixed = {
            "", " ", "   ", "+", "-", "E5", "e", "INF", "NAN", "inf", "0x10", "1 000", "1e 5", "1 e5", "- 5", "+-5",
            "5-", "1.2.3", "1,2,3", "\t5", "5\t", "1E5000", "1E6000", "1E50000", "1E0005000", "--1", "1E+-5",
            "1EE5", "1e5.5", "%s", "'5'", "５", "1_000", "1E-", "1.E", ".E-", "-.", "+.",
        };
        // 30% of invalid texts come from the fixed list. The rest are generated texts with one or
        // two random edits.
        if (Chance(0.3))
            return Pick(fixed);
        std::string text = Chance(0.5) ? AnyNumber(separator) : Ordinary(separator, 99999, true);
        // The NUL is appended separately because a string built from the literal alone would end
        // before it.
        static const std::string inserts = std::string(" \t+-.,eEx0%5\xFF") + '\0';
        const int edits = int(Uniform(1, 2));
        for (int i = 0; i < edits; ++i) {
            // The position may equal the length, which inserts at the end. Erasing there has
            // nothing to remove, so that edit is skipped.
            const std::size_t at = std::size_t(Uniform(0, long(text.size())));
            switch (Uniform(0, 2)) {
            case 0: text.insert(at, 1, inserts[std::size_t(Uniform(0, long(inserts.size()) - 1))]); break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            // Inserts one to three printable ASCII characters, codes 32 to 126. An edit can leave
            // the text valid, and the model then decides what it should give.
            default: text.insert(at, std::string(std::size_t(Uniform(1, 3)), char(Uniform(32, 126)))); break;
            }
        }
        return text;
    }

    std::string AnyText(char separator)
    {
        // The draws split as 35% AnyNumber, 15% Ordinary, 12% Extreme and 38% Invalid.
        const long long kind = Uniform(0, 99);
        if (kind < 35)
            return AnyNumber(separator);
        if (kind < 50)
            return Ordinary(separator, 99999, true);
        if (kind < 62)
            return Extreme(separator);
        return Invalid(separator);
    }

private:
    std::mt19937_64 random_;
};

const Fields &kDefaults = kDefaultInputTexts;
// In the order the generator picks them from.
const std::vector<InputField> kInputFields = {Edit1, Edit2, TxtConnectors1, TxtConnectors2,
                                              TxtTX, TxtGain1, TxtTX2,         TxtGain2};

// The model shares nothing with the engine, its field names neither.
model::PressOutcome ModelPress(const Fields &texts, char separator, const model::Held &before)
{
    // Fields are keyed by control name for the model. The transparent std::less<> lets the model
    // look names up without building a std::string each time.
    std::map<std::string, std::string, std::less<>> named;
    for (const auto &[field, text] : texts)
        named.emplace(ControlName(field), text);
    return model::Press(named, separator, before);
}

model::PressOutcome EnginePress(const Fields &texts, char separator, const model::Held &before)
{
    // The separator is process-wide, so it is set on every press, before the engine reads any
    // field.
    SetDecimalSeparator(separator);
    RecordingFields fields(texts);
    // The engine starts from the same held losses the model is given. After the call, whether it
    // finished or failed, its held values are copied out for comparison.
    HeldResults held{before.pathLoss, before.connectorLoss1, before.connectorLoss2};
    model::PressOutcome out;
    CaptureFailure([&] { CalculateLinkBudget(fields, held); }, out.failure, out.message);
    // The fields object's log of reads and writes is compared entry by entry with the model's log.
    out.log = fields.log;
    out.held = {held.PathLoss, held.ConnectorLoss1, held.ConnectorLoss2};
    return out;
}

std::string DescribeHeld(const model::Held &held)
{
    return "PathLoss " + model::Hex(held.pathLoss) + ", ConnectorLoss1 " + model::Hex(held.connectorLoss1) +
           ", ConnectorLoss2 " + model::Hex(held.connectorLoss2);
}

// Lists the log, the failure with its message, and the held losses, one per line, for a mismatch
// report.
std::string DescribePress(const model::PressOutcome &outcome)
{
    std::string text;
    for (const std::string &entry : outcome.log)
        text += "    " + entry + "\n";
    text += "    failure: " + std::string(model::FailureName(outcome.failure));
    if (outcome.failure != Failure::None)
        text += " \"" + outcome.message + "\"";
    return text + "\n    " + DescribeHeld(outcome.held) + "\n";
}

// Compares the hex forms rather than using ==, so that the bit patterns decide. 0.0 and −0.0, for
// example, count as different.
bool SameBits(double a, double b) { return model::Hex(a) == model::Hex(b); }

// A press matches only when the log, the failure kind and message, and the bits of all three held
// losses agree.
bool SamePress(const model::PressOutcome &a, const model::PressOutcome &b)
{
    return a.log == b.log && a.failure == b.failure && a.message == b.message &&
           SameBits(a.held.pathLoss, b.held.pathLoss) && SameBits(a.held.connectorLoss1, b.held.connectorLoss1) &&
           SameBits(a.held.connectorLoss2, b.held.connectorLoss2);
}

// Whole presses: mostly sound inputs so that the later steps are reached,
// with bad or extreme fields mixed in, signals built to lie within a few
// ulps of a half, and signals in the Int64 range's upper reaches.
class PressMaker {
public:
    // Shares the TextMaker's generator, so presses and the texts inside them come from one
    // repeatable stream.
    explicit PressMaker(TextMaker &texts) : texts_(texts) {}

    Fields Next(char separator, const model::Held &held)
    {
        Fields fields = Sound(separator);
        // The draws split as 30% sound inputs; 20% sound with one to three fields replaced by any
        // text, where the same field may be drawn twice; 25% near-half signals; 13% large signals;
        // and 12% edge values.
        const long long kind = texts_.Uniform(0, 99);
        if (kind < 30)
            return fields;
        if (kind < 50) {
            for (int n = int(texts_.Uniform(1, 3)); n > 0; --n)
                fields[texts_.Pick(kInputFields)] = texts_.AnyText(separator);
            return fields;
        }
        if (kind < 75)
            return NearHalf(std::move(fields), separator, held);
        if (kind < 88)
            return Large(std::move(fields), separator);
        return Edges(std::move(fields), separator);
    }

private:
    Fields Sound(char separator)
    {
        Fields fields = kDefaults;
        // 10% of presses keep the default field texts unchanged.
        if (texts_.Chance(0.1))
            return fields;
        // Frequency and distance take ordinary positive texts 80% of the time. Connector losses
        // are 0 to 12, and powers and gains are signed values up to 60.
        fields[Edit1] = texts_.Chance(0.2) ? texts_.AnyNumber(separator) : texts_.Ordinary(separator, 99999, false);
        fields[Edit2] = texts_.Chance(0.2) ? texts_.AnyNumber(separator) : texts_.Ordinary(separator, 999, false);
        for (const InputField name : {TxtConnectors1, TxtConnectors2})
            fields[name] = texts_.Ordinary(separator, 12, texts_.Chance(0.2));
        for (const InputField name : {TxtTX, TxtTX2, TxtGain1, TxtGain2})
            fields[name] = texts_.Ordinary(separator, 60, true);
        // A zero or negative frequency or distance fails at once; keep most
        // presses past that by making the value positive.
        for (const InputField name : {Edit1, Edit2}) {
            // The model parses the field. A zero or a value with the sign bit set becomes "1" +
            // separator + two digits in 90% of cases, so those presses go on past the first check.
            const auto value = model::TextToNumber(fields[name], separator);
            if (value.failure == Failure::None && (value.value.significand == 0 || value.value.signExponent & 0x8000) &&
                texts_.Chance(0.9))
                fields[name] = "1" + std::string(1, separator) + texts_.Digits(2);
        }
        return fields;
    }

    // Puts the power of one or both sending sites where the signal it
    // produces lands on k + 1/2 give or take a few ulps.
    Fields NearHalf(Fields fields, char separator, const model::Held &held)
    {
        // A trial press by the model gives the held losses that this press would produce. If the
        // trial fails, the fields are returned unchanged, since there is no signal to aim at.
        const model::PressOutcome trial = ModelPress(fields, separator, held);
        if (trial.failure != Failure::None)
            return fields;
        const Extended g1 = model::TextToNumber(fields[TxtGain1], separator).value;
        const Extended g2 = model::TextToNumber(fields[TxtGain2], separator).value;
        const auto target = [&](const Extended &sending, const Extended &receiving) {
            const Extended half{0x3FFE, 0x8000000000000000};
            Extended t = model::FromInteger(texts_.Uniform(-300, 300));
            for (const Extended &plus : {half, model::FromDouble(trial.held.pathLoss),
                                         model::FromDouble(trial.held.connectorLoss1),
                                         model::FromDouble(trial.held.connectorLoss2)})
                t = model::Add(t, plus).value;
            // t is k + 1/2 plus the path and both connector losses, minus the sending and
            // receiving gains. It is then moved up to six ulps either way, so that rounding lands
            // on both sides of the half.
            t = model::Sub(model::Sub(t, sending).value, receiving).value;
            t = model::StepUlps(t, int(texts_.Uniform(-6, 6)));
            // The exact digits run to some 60 and M is rounded on the way;
            // 17 to 22 digits are rounded differently.
            return model::DecimalText(t, texts_.Chance(0.6) ? 0 : int(texts_.Uniform(17, 22)), separator);
        };
        // 0 aims only the first site's power, 1 only the second's, and 2 both.
        const long long which = texts_.Uniform(0, 2);
        if (which != 1)
            fields[TxtTX] = target(g1, g2);
        if (which != 0)
            fields[TxtTX2] = target(g2, g1);
        return fields;
    }

    // Signals of 10^14 to beyond 2^63 in magnitude: the exponent form of the
    // result, the division by ten from 10^18 on, the limits of Int64, and
    // sums on a grid of halves where ties to even decide.
    Fields Large(Fields fields, char separator)
    {
        const auto big = [&]() -> std::string {
            switch (texts_.Uniform(0, 3)) {
            // Four shapes: from 2^62 up to INT64_MAX; within 2000 of INT64_MAX; 15 digits followed
            // by three to five digits of a tail chosen to decide the 16th digit; and a 1 with 14
            // to 18 more digits and an optional short fraction.
            case 0: return texts_.Sign(0.5) + std::to_string(texts_.Uniform(std::int64_t(1) << 62, INT64_MAX));
            case 1: return texts_.Sign(0.5) + std::to_string(texts_.Uniform(INT64_MAX - 2000, INT64_MAX));
            case 2: return texts_.Sign(0.5) + texts_.Digits(15, false) + texts_.Pick<std::string>({"4995", "5000", "4999", "0005", "99995", "4950"}).substr(0, std::size_t(texts_.Uniform(3, 5)));
            default: return texts_.Sign(0.5) + "1" + texts_.Digits(texts_.Uniform(14, 18)) + (texts_.Chance(0.3) ? separator + texts_.Digits(texts_.Uniform(1, 4)) : "");
            }
        };
        // Gains that are multiples of 1/4, so that sums with large whole powers fall on the grid
        // of halves where ties decide the rounding.
        const std::vector<std::string> small = {"0", "0" + std::string(1, separator) + "5", "-0" + std::string(1, separator) + "5",
                                                "0" + std::string(1, separator) + "25", "1" + std::string(1, separator) + "5",
                                                "24", "-120" + std::string(1, separator) + "75"};
        if (texts_.Chance(0.7))
            fields[TxtTX] = big();
        if (texts_.Chance(0.7))
            fields[TxtTX2] = big();
        fields[TxtGain1] = texts_.Pick(small);
        fields[TxtGain2] = texts_.Pick(small);
        return fields;
    }

    // The faults of the press itself: zero, negative and extreme frequency
    // and distance, losses beyond double, sums beyond extended.
    Fields Edges(Fields fields, char separator)
    {
        const std::vector<std::string> sizes = {"0", "-0", "-5", "1E-4999", "1E-4950", "3" + std::string(1, separator) + "6E-4951",
                                                "1E4932", "1E-4940", "1", "-1E-4951"};
        // One kind of edge per press: an extreme frequency or distance; a connector loss beyond
        // the double range or at the extended limit; or powers and gains near 10^4932, whose sums
        // leave the extended range.
        switch (texts_.Uniform(0, 3)) {
        case 0: fields[texts_.Chance(0.5) ? Edit1 : Edit2] = texts_.Pick(sizes); break;
        case 1:
            fields[texts_.Chance(0.5) ? TxtConnectors1 : TxtConnectors2] =
                texts_.Chance(0.5) ? texts_.Extreme(separator) : texts_.Pick<std::string>({"1E309", "7E308", "-7" + std::string(1, separator) + "2E308"});
            break;
        default:
            for (const InputField name : {TxtTX, TxtGain1, TxtTX2, TxtGain2})
                if (texts_.Chance(0.6))
                    fields[name] = texts_.Pick<std::string>({"1E4932", "-1E4932", "1" + std::string(1, separator) + "1E4932", "6E4931"});
            break;
        }
        return fields;
    }

    TextMaker &texts_;
};

class Differential : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests in this binary change the process-wide separator, so each test starts from '.'.
        SetDecimalSeparator('.');
    }
};

// The model against known answers of the calculation, so that a fault shared
// by engine and model cannot hide behind their agreement.
TEST_F(Differential, ModelReproducesKnownAnswers)
{
    // Expected values checked against the model: log10 10 is exactly 1, so 3FFF:8000000000000000,
    // and log10 1 is zero, so all bits are clear.
    EXPECT_EQ(model::Hex(model::FreeSpaceConstant()), "4004:81CCCCCCCCCCCCCD");
    EXPECT_EQ(model::Hex(model::Log10Extended(model::FromInteger(10)).value), "3FFF:8000000000000000");
    EXPECT_EQ(model::Hex(model::Log10Extended(model::FromInteger(1)).value), "0000:0000000000000000");

    const model::PressOutcome defaults = ModelPress(kDefaults, '.', {});
    // With the default fields, the path loss must have exactly these double bits. The log must
    // write −53 to both signal fields; at() makes a log that is too short fail the test.
    EXPECT_EQ(model::Hex(defaults.held.pathLoss), "0x405E03786B706A1C");
    EXPECT_EQ(defaults.log.at(7), "write TxtSignal1 -53");
    EXPECT_EQ(defaults.log.at(11), "write TxtSignal2 -53");

    EXPECT_EQ(model::NumberToText(INT64_MIN, '.'), "-9.22337203685478E18");
    EXPECT_EQ(model::NumberToText(1234567890123465, ','), "1,23456789012347E15");
    EXPECT_EQ(model::NumberToText(9999999999999999, '.'), "1E16");
    EXPECT_EQ(model::NumberToText(1100000000000000000, '.'), "1.1E18");
    // −2.5 rounds to −2, because a tie goes to the even neighbour.
    EXPECT_EQ(model::RoundToInt64(model::TextToNumber("-2.5", '.').value).value, -2);

    // The model must draw the range limits where the engine's own tests draw them: 1E4932 is
    // accepted, 1.2E4932 and 1E5000 are rejected, and 1E-4999 underflows to a zero that keeps its
    // minus sign.
    EXPECT_EQ(model::TextToNumber("1E4932", '.').failure, Failure::None);
    EXPECT_EQ(model::TextToNumber("1.2E4932", '.').failure, Failure::ConvertError);
    EXPECT_EQ(model::Hex(model::TextToNumber("-1E-4999", '.').value), "8000:0000000000000000");
    EXPECT_EQ(model::TextToNumber("1E5000", '.').failure, Failure::ConvertError);
    EXPECT_EQ(model::TextToNumber("1E600", '.').failure, Failure::None);
}

TEST_F(Differential, TextToNumberAgreesOnRandomTexts)
{
    TextMaker texts(kStartValue);
    Mismatches mismatches;
    for (int i = 0; i < kTexts; ++i) {
        const char separator = texts.Chance(0.7) ? '.' : ',';
        // One text in ten is built with the other separator. '.' + ',' − separator swaps the two:
        // 46 + 44 − 46 gives 44, which is ','.
        const std::string text = texts.AnyText(texts.Chance(0.9) ? separator : char('.' + ',' - separator));
        const auto engine = EngineTextToNumber(text, separator);
        const auto expected = model::TextToNumber(text, separator);
        if (!Same(engine, expected))
            mismatches.Add("case " + std::to_string(i) + ", separator '" + separator + "', text " + Quoted(text) +
                           "\n  engine " + Describe<Extended>(engine, ShowExtended) +
                           "\n  model  " + Describe<Extended>(expected, ShowExtended));
    }
    EXPECT_EQ(mismatches.Count(), 0) << "of " << kTexts << " texts";
}

// Every factor of the three scaling steps, alone and with a 19-digit M, in
// both directions.
TEST_F(Differential, TextToNumberAgreesOnEveryScale)
{
    Mismatches mismatches;
    // 5000 exponents × 4 mantissas × 2 signs = 40000 texts. The mantissas are 1, INT64_MAX, 2^64 −
    // 1 with its 20 digits, and a fraction.
    for (int n = 0; n <= 4999; ++n)
        for (const std::string mantissa : {"1", "9223372036854775807", "18446744073709551615", "7.25"})
            for (const char *sign : {"", "-"}) {
                const std::string text = mantissa + "E" + sign + std::to_string(n);
                const auto engine = EngineTextToNumber(text, '.');
                const auto expected = model::TextToNumber(text, '.');
                if (!Same(engine, expected))
                    mismatches.Add(Quoted(text) + ": engine " + Describe<Extended>(engine, ShowExtended) +
                                   ", model " + Describe<Extended>(expected, ShowExtended));
            }
    EXPECT_EQ(mismatches.Count(), 0);
}

TEST_F(Differential, Log10ExtendedAgreesOnRandomValues)
{
    TextMaker texts(kStartValue + 1);
    Mismatches mismatches;
    for (int i = 0; i < kValues; ++i) {
        Extended x;
        const std::uint64_t bits = texts.Random()();
        // Seven shapes: any positive normal; denormals; within 2000 ulps of 1; single-bit
        // significands; whole numbers ±3 ulps; values from about 2^-15 to 2^17; and negatives, a
        // quarter of them −0.
        switch (texts.Uniform(0, 6)) {
        case 0: x = {std::uint16_t(texts.Uniform(1, 0x7FFE)), bits | (1ULL << 63)}; break;
        case 1: x = {0, bits >> texts.Uniform(1, 63)}; break; // denormal
        case 2: x = model::StepUlps({0x3FFF, 1ULL << 63}, int(texts.Uniform(-2000, 2000))); break; // next to 1
        case 3: x = {std::uint16_t(texts.Uniform(0, 0x7FFE)), texts.Uniform(0, 1) ? 1ULL << 63 : 1ULL << texts.Uniform(0, 62)}; break;
        case 4: {
            const Extended whole = model::FromInteger(texts.Uniform(1, 1000000));
            x = model::StepUlps(whole, int(texts.Uniform(-3, 3)));
            break;
        }
        case 5: x = {std::uint16_t(texts.Uniform(0x3FF0, 0x4010)), bits | (1ULL << 63)}; break;
        default: x = {std::uint16_t(0x8000 | texts.Uniform(0, 0x7FFE)), texts.Uniform(0, 3) == 0 ? 0 : bits | (1ULL << 63)}; break;
        }
        // A nonzero exponent field needs the explicit top bit set. Values drawn without it are
        // normalized, so that both sides get a proper extended value.
        if ((x.signExponent & 0x7FFF) != 0 && x.significand < (1ULL << 63))
            x.significand |= 1ULL << 63; // no unnormals
        model::Outcome<Extended> engine;
        // Failures such as those for zero or negative arguments are captured on both sides and
        // compared like values.
        CaptureFailure([&] { engine.value = ToModel(ext::Log10Extended(ToEngine(x))); },
                       engine.failure, engine.message);
        const auto expected = model::Log10Extended(x);
        if (!Same(engine, expected))
            mismatches.Add("Log10Extended(" + model::Hex(x) + "): engine " + Describe<Extended>(engine, ShowExtended) +
                           ", model " + Describe<Extended>(expected, ShowExtended));
    }
    EXPECT_EQ(mismatches.Count(), 0);
}

// The arguments where a logarithm is hardest to round: within 2^-70 relative
// of a rounding midpoint (where FYL2X misses), within 2^-60 of 1, the
// largest values and the smallest denormals.
TEST_F(Differential, Log10ExtendedAgreesOnTheHardestArguments)
{
    std::vector<Extended> arguments;
    // 1 + j × 2^-63 for j from 1 to 8: the smallest steps above 1, where the logarithm is nearly
    // zero.
    for (std::uint64_t j = 1; j <= 8; ++j)
        arguments.push_back({0x3FFF, (1ULL << 63) + j}); // 1 + j 2^-63
    for (std::uint64_t j = 1; j <= 16; ++j)
        arguments.push_back({0x3FFE, 0 - j}); // 1 - j 2^-64
    for (std::uint64_t j = 0; j < 64; ++j) {
        // The 64 largest finite values, and the denormals from 1 × 2^-16445 up to 64 × 2^-16445.
        arguments.push_back({0x7FFE, ~0ULL - j});
        arguments.push_back({0, j + 1});
    }

    // Within 2^-7 of the last place from a midpoint is within 2^-70 relative.
    std::mt19937_64 random(kStartValue + 5);
    const int wanted = int(Share(2'000));
    // Draws positive normal values until the wanted number lie close to a rounding midpoint. All
    // other draws are thrown away.
    for (int found = 0; found < wanted;) {
        const std::uint64_t significand = random() | (1ULL << 63);
        const std::uint64_t exponent = random() % 0x7FFE + 1;
        const Extended x{std::uint16_t(exponent), significand};
        if (model::Log10MidpointDistance(x) < 0x1p-7) {
            arguments.push_back(x);
            ++found;
        }
    }

    Mismatches mismatches;
    for (const Extended &x : arguments) {
        model::Outcome<Extended> engine;
        CaptureFailure([&] { engine.value = ToModel(ext::Log10Extended(ToEngine(x))); }, engine.failure, engine.message);
        const auto expected = model::Log10Extended(x);
        if (!Same(engine, expected))
            mismatches.Add("Log10Extended(" + model::Hex(x) + "): engine " + Describe<Extended>(engine, ShowExtended) +
                           ", model " + Describe<Extended>(expected, ShowExtended));
    }
    EXPECT_EQ(mismatches.Count(), 0) << "of " << arguments.size() << " arguments";
}

TEST_F(Differential, RoundToInt64AgreesNearHalvesAndLimits)
{
    TextMaker texts(kStartValue + 2);
    Mismatches mismatches;
    const Extended half{0x3FFE, 1ULL << 63};
    for (int i = 0; i < kValues; ++i) {
        Extended x;
        // Four shapes: k + 1/2 within two ulps; the two ends of Int64 within three ulps; values
        // from 2^-15 to 2^64 of either sign, which covers where Int64 ends; and any finite value.
        switch (texts.Uniform(0, 3)) {
        case 0: { // k + 1/2, where it is representable
            const std::uint64_t bits = texts.Random()();
            const auto shift = texts.Uniform(1, 63);
            // Shifting right by 1 to 63 keeps |k| below 2^63, so FromInteger gets a valid int64
            // for either sign.
            const std::int64_t k = std::int64_t(bits >> shift) * (texts.Chance(0.5) ? -1 : 1);
            x = model::StepUlps(model::Add(model::FromInteger(k), half).value, int(texts.Uniform(-2, 2)));
            break;
        }
        case 1: // the two ends of Int64
            x = model::StepUlps(model::FromInteger(texts.Chance(0.5) ? INT64_MIN : INT64_MAX), int(texts.Uniform(-3, 3)));
            break;
        case 2: x = {std::uint16_t(texts.Uniform(0x3FF0, 0x403F) | (texts.Chance(0.5) ? 0x8000 : 0)), texts.Random()() | (1ULL << 63)}; break;
        default: x = {std::uint16_t(texts.Uniform(0, 0x7FFE) | (texts.Chance(0.5) ? 0x8000 : 0)), texts.Random()() | (1ULL << 63)}; break;
        }
        // A zero exponent field marks a denormal, whose top significand bit must be clear.
        if ((x.signExponent & 0x7FFF) == 0)
            x.significand &= ~(1ULL << 63);
        model::Outcome<std::int64_t> engine;
        CaptureFailure([&] { engine.value = ext::RoundToInt64(ToEngine(x)); }, engine.failure, engine.message);
        const auto expected = model::RoundToInt64(x);
        const auto show = [](const std::int64_t &v) { return std::to_string(v); };
        if (!Same(engine, expected))
            mismatches.Add("RoundToInt64(" + model::Hex(x) + "): engine " + Describe<std::int64_t>(engine, show) +
                           ", model " + Describe<std::int64_t>(expected, show));
    }
    EXPECT_EQ(mismatches.Count(), 0);
}

// Up to 19 digits; a 19-digit text beyond Int64 loses its first digit's excess.
std::int64_t WholeNumber(std::string digits)
{
    // Only a first digit of 9 is changed: '1' + (9 − 1) % 8 gives '1'. A 19-digit text then stays
    // at or below 8999999999999999999, which is less than INT64_MAX, and stoll cannot overflow.
    if (digits.size() == 19 && digits[0] > '8')
        digits[0] = char('1' + (digits[0] - '1') % 8);
    return std::stoll(digits);
}

TEST_F(Differential, NumberToTextAgreesOverInt64)
{
    TextMaker texts(kStartValue + 3);
    Mismatches mismatches;
    for (int i = 0; i < kValues; ++i) {
        std::int64_t v;
        // Four shapes: any length up to 19 digits; 15 digits with a tail that decides the 16th
        // digit; fixed edge values; and raw 64-bit patterns.
        switch (texts.Uniform(0, 3)) {
        case 0: // any number of digits
            v = WholeNumber(texts.Digits(texts.Uniform(1, 19), false));
            break;
        case 1: // the 16th digit and after deciding, from 10^18 on through the division by ten
            v = WholeNumber(texts.Digits(15, false) +
                            texts.Pick<std::string>({"4995", "5000", "4999", "0500", "4949", "9995", "0005"})
                                .substr(0, std::size_t(texts.Uniform(1, 4))));
            break;
        case 2: v = texts.Pick<std::int64_t>({INT64_MAX, INT64_MIN + 1, 999999999999999, 1000000000000000,
                                              999999999999999999, 1000000000000000000, 9999999999999999,
                                              999999999999999499, 999999999999999500});
            break;
        default: v = std::int64_t(texts.Random()()); break;
        }
        // INT64_MIN is never negated, because its negation does not fit in int64.
        if (v != INT64_MIN && texts.Chance(0.5))
            v = -v;
        const char separator = texts.Chance(0.5) ? '.' : ',';
        SetDecimalSeparator(separator);
        const std::string engine = NumberToText(ext::FromInt64(v));
        const std::string expected = model::NumberToText(v, separator);
        if (engine != expected)
            mismatches.Add("NumberToText(" + std::to_string(v) + ") with '" + separator + "': engine \"" + engine +
                           "\", model \"" + expected + "\"");
    }
    EXPECT_EQ(mismatches.Count(), 0);
}

TEST_F(Differential, PressesAgreeOnEveryResultFailureAndHeldLoss)
{
    TextMaker texts(kStartValue + 4);
    PressMaker presses(texts);
    Mismatches mismatches;
    // The held losses start at their defaults and carry from press to press, so results that
    // depend on earlier presses are compared too.
    model::Held held;
    int completed = 0;
    for (int i = 0; i < kPresses; ++i) {
        const char separator = texts.Chance(0.7) ? '.' : ',';
        const Fields fields = presses.Next(separator, held);
        const model::PressOutcome engine = EnginePress(fields, separator, held);
        const model::PressOutcome expected = ModelPress(fields, separator, held);
        if (!SamePress(engine, expected)) {
            std::string inputs;
            for (const InputField field : kInputFields)
                inputs += "    " + std::string(ControlName(field)) + " = " + Quoted(fields.at(field)) + "\n";
            mismatches.Add("press " + std::to_string(i) + ", separator '" + separator + "', before: " +
                           DescribeHeld(held) + "\n" + inputs + "  engine:\n" + DescribePress(engine) + "  model:\n" + DescribePress(expected));
        }
        // Counts presses the model finishes without a failure, for the check below.
        completed += expected.failure == Failure::None;
        // The next press starts from the model's held losses, so both sides start each press
        // alike, even after a mismatch.
        held = expected.held;
    }
    EXPECT_EQ(mismatches.Count(), 0) << "of " << kPresses << " presses";
    // The generator must keep most presses going to the end.
    EXPECT_GT(completed, kPresses / 2);
}

} // namespace
