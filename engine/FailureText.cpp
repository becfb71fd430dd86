// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailureText.h"

#include "Failures.h"

std::string FailureMessage(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "Unknown failure";
    }
}

// The rule looks at the last character's first byte: a control character,
// the blank or one of ! " # $ % & ' ( ) * + , - . keeps the text as it is.
// In UTF-8 every byte of a multi-byte character is 128 or above, so the last
// byte stands for the first byte of the last character.
void ApplyFinalPeriodRule(std::string &text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
}

std::string ErrorBoxText(const std::exception_ptr &failure)
{
    std::string text = FailureMessage(failure);
    ApplyFinalPeriodRule(text);
    return text;
}
