// SPDX-License-Identifier: GPL-3.0-or-later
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

// 0 until the setting is first read: the entry's refresh at start-up then
// reads it once, and code that never refreshes still gets the user's setting.
std::atomic<char> current{0};
// The calling thread's own separator; 0 when it has none.
thread_local char threadSeparator = 0;

} // namespace

char SeparatorFromRadix(const char *radix) noexcept
{
    if (radix == nullptr || std::strlen(radix) != 1)
        return '.';
    return radix[0];
}

char DecimalSeparator() noexcept
{
    if (threadSeparator != 0)
        return threadSeparator;
    char separator = current.load(std::memory_order_relaxed);
    if (separator == 0) {
        separator = ReadUserSeparator();
        current.store(separator, std::memory_order_relaxed);
    }
    return separator;
}

void RefreshDecimalSeparator() noexcept
{
    current.store(ReadUserSeparator(), std::memory_order_relaxed);
}

void SetDecimalSeparator(char separator) noexcept
{
    current.store(separator == 0 ? '.' : separator, std::memory_order_relaxed);
}

ThreadDecimalSeparator::ThreadDecimalSeparator(char separator) noexcept : previous_(threadSeparator)
{
    threadSeparator = separator == 0 ? '.' : separator;
}

ThreadDecimalSeparator::~ThreadDecimalSeparator()
{
    threadSeparator = previous_;
}
