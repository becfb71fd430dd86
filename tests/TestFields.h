// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers that the engine's, the window's and the shell's tests share: the
// window's fields as it opens, a recording field interface, and the class
// name of a failure.

#include <exception>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Failures.h"
#include "LinkBudget.h"

using FieldTexts = std::map<std::string, std::string, std::less<>>;

// Every field of the window with the text it opens with.
inline const FieldTexts kDefaultFieldTexts = {
    {"Edit1", "2400"},   {"Edit2", "10"},       {"TxtTX", "20"},           {"TxtGain1", "24"},
    {"TxtTX2", "20"},    {"TxtGain2", "24"},    {"TxtConnectors1", "1"},   {"TxtConnectors2", "1"},
    {"TxtRX", "-74"},    {"TxtRX2", "-74"},     {"TxtCabLength1", "1"},    {"TxtCabLength2", "1"},
    {"CmbCabType1", ""}, {"CmbCabType2", ""},   {"TxtSignal1", "Signal 1"}, {"TxtSignal2", "Signal 2"},
};

// Field texts by name, the defaults unless given, with a log of every read
// and write the calculation makes. A name that is no field reads as
// "<no such field>", which no conversion accepts.
class RecordingFields : public LinkFields {
public:
    explicit RecordingFields(FieldTexts initial = kDefaultFieldTexts) : texts(std::move(initial)) {}

    FieldTexts texts;
    std::vector<std::string> log;

    std::string Text(std::string_view name) override
    {
        log.push_back("read " + std::string(name));
        const auto found = texts.find(name);
        return found == texts.end() ? "<no such field>" : found->second;
    }
    void SetText(std::string_view name, const std::string &text) override
    {
        log.push_back("write " + std::string(name) + " " + text);
        texts[std::string(name)] = text;
    }

    std::vector<std::string> Writes() const
    {
        std::vector<std::string> writes;
        for (const std::string &entry : log) {
            if (entry.rfind("write ", 0) == 0)
                writes.push_back(entry);
        }
        return writes;
    }
};

// The failure's class: one of the calculation's, EAbort, or "other".
inline const char *FailureClassName(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const EConvertError &) {
        return "EConvertError";
    } catch (const EZeroDivide &) {
        return "EZeroDivide";
    } catch (const EInvalidOp &) {
        return "EInvalidOp";
    } catch (const EOverflow &) {
        return "EOverflow";
    } catch (const EAbort &) {
        return "EAbort";
    } catch (...) {
        return "other";
    }
}
