// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one format setting the conversions use: a process-wide decimal
// separator, read from the user's LC_NUMERIC (LC_ALL, LC_NUMERIC, LANG, as
// POSIX orders them) without touching the C library's global locale.
//
// The separator is "." when the setting is not exactly one single-byte
// character (empty, multi-byte, or a locale that cannot be loaded).

// The separator in force; each conversion reads it once when it begins.
// The calling thread's own separator (ThreadDecimalSeparator) comes first.
char DecimalSeparator() noexcept;

// Reads the user's setting again; the shell calls it on a settings change.
void RefreshDecimalSeparator() noexcept;

// Puts a separator in force directly, for tests and tools; NUL, like an
// empty setting, gives ".".
void SetDecimalSeparator(char separator) noexcept;

// The rule above applied to a locale's radix string (nullptr counts as unreadable).
char SeparatorFromRadix(const char *radix) noexcept;

// Puts a separator in force on the calling thread alone, over the process's,
// for as long as the object lives; they nest. For front ends that press on
// several threads at once, each call with a separator of its own (the
// Python module). NUL gives ".", as above.
class ThreadDecimalSeparator {
public:
    explicit ThreadDecimalSeparator(char separator) noexcept;
    ~ThreadDecimalSeparator();
    ThreadDecimalSeparator(const ThreadDecimalSeparator &) = delete;
    ThreadDecimalSeparator &operator=(const ThreadDecimalSeparator &) = delete;

private:
    char previous_;
};
