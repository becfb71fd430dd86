#include "DecimalSeparator.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstring>

namespace {

char ReadUserSeparator() noexcept
{
    // A private locale object: the process's global locale stays as it is.
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (numeric == locale_t(0))
        return '.';
    const char separator = SeparatorFromRadix(nl_langinfo_l(RADIXCHAR, numeric));
    freelocale(numeric);
    return separator;
}

std::atomic<char> &Current() noexcept
{
    static std::atomic<char> separator{ReadUserSeparator()};
    return separator;
}

} // namespace

char SeparatorFromRadix(const char *radix) noexcept
{
    if (radix == nullptr || std::strlen(radix) != 1)
        return '.';
    return radix[0];
}

char DecimalSeparator() noexcept
{
    return Current().load(std::memory_order_relaxed);
}

void RefreshDecimalSeparator() noexcept
{
    Current().store(ReadUserSeparator(), std::memory_order_relaxed);
}

void SetDecimalSeparator(char separator) noexcept
{
    Current().store(separator, std::memory_order_relaxed);
}
