// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers that the engine's, the window's and the shell's tests share: the
// calculation's fields as the window opens, a recording field interface, and
// the class name of a failure.

#include <exception>
#include <utility>
#include <map>
#include <string>
#include <vector>

#include "Failures.h"
#include "LinkBudget.h"

// The texts of the calculation's input fields.
using InputTexts = std::map<InputField, std::string>;
using ResultTexts = std::map<ResultField, std::string>;

// The texts the window opens with.
inline const InputTexts kDefaultInputTexts = {
    {InputField::Edit1, "2400"},         {InputField::Edit2, "10"},
    {InputField::TxtTX, "20"},           {InputField::TxtGain1, "24"},
    {InputField::TxtConnectors1, "1"},   {InputField::TxtTX2, "20"},
    {InputField::TxtGain2, "24"},        {InputField::TxtConnectors2, "1"},
};
inline const ResultTexts kDefaultResultTexts = {
    {ResultField::TxtSignal1, "Signal 1"},
    {ResultField::TxtSignal2, "Signal 2"},
};

// Field texts, the defaults unless given, with a log of every read and write
// the calculation makes, by control name.
class RecordingFields : public LinkFields {
public:
    explicit RecordingFields(InputTexts initial = kDefaultInputTexts) : texts(std::move(initial)) {}

    InputTexts texts;
    ResultTexts results = kDefaultResultTexts;
    std::vector<std::string> log;

    std::string Text(InputField field) override
    {
        log.push_back("read " + std::string(ControlName(field)));
        return texts.at(field);
    }
    void SetText(ResultField field, const std::string &text) override
    {
        log.push_back("write " + std::string(ControlName(field)) + " " + text);
        results[field] = text;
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
