// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkPress.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

#include "DecimalSeparator.h"
#include "FailureText.h"
#include "Failures.h"
#include "LinkBudget.h"

namespace {

class RowFields final : public LinkFields {
public:
    RowFields(const LinkTexts &texts, LinkOutcome &outcome) : texts_(texts), outcome_(outcome) {}

    std::string Text(InputField field) override { return std::string(texts_[IndexOf(field)]); }

    void SetText(ResultField field, const std::string &text) override
    {
        switch (field) {
        case ResultField::TxtSignal1: outcome_.signalAtSite2 = text; break;
        case ResultField::TxtSignal2: outcome_.signalAtSite1 = text; break;
        }
    }

private:
    const LinkTexts &texts_;
    LinkOutcome &outcome_;
};

} // namespace

std::string ShortestText(double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    const char separator = DecimalSeparator();
    for (char &c : out)
        if (c == '.')
            c = separator;
    return out;
}

void PressLink(const LinkTexts &texts, LinkOutcome &outcome)
{
    outcome.signalAtSite2.clear();
    outcome.signalAtSite1.clear();
    outcome.pathLoss.clear();
    outcome.error.clear();
    outcome.failed = false;

    // A fresh window holds zero losses. The path loss starts as a NaN, which
    // no press stores, to tell whether it was stored; the press reads it
    // only after storing it.
    HeldResults held;
    held.PathLoss = std::numeric_limits<double>::quiet_NaN();
    RowFields fields(texts, outcome);
    try {
        CalculateLinkBudget(fields, held);
    } catch (const EAbort &) {
        // Silent in the window too: no box, so no error text.
        outcome.failed = true;
    } catch (const std::bad_alloc &) {
        // The run's fault, not the row's.
        throw;
    } catch (...) {
        outcome.failed = true;
        outcome.error = ErrorBoxText(std::current_exception());
    }
    if (!std::isnan(held.PathLoss))
        outcome.pathLoss = ShortestText(held.PathLoss);
}
