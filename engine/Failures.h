// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

// The failures the calculation raises. Each carries the message the user is
// shown, without a final full stop: the error box adds one.
//
//   Exception
//   ├── EAbort          a silent failure, never shown
//   ├── EConvertError   a field text that is not a number, or too large
//   └── EExternal
//       └── EMathError
//           ├── EZeroDivide  logarithm of zero
//           ├── EInvalidOp   logarithm of a negative number, rounding out of Int64
//           └── EOverflow    a sum beyond the extended range, a loss beyond double
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    // The whole message; unlike what(), it survives NUL bytes in a field text.
    const std::string &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

class EAbort : public Exception {
public:
    using Exception::Exception;
};

class EConvertError : public Exception {
public:
    using Exception::Exception;

    // Built by concatenation: the field text is data, never a format string.
    static EConvertError InvalidFloat(std::string_view fieldText)
    {
        std::string message;
        message.reserve(fieldText.size() + 40);
        message += '\'';
        message += fieldText;
        message += "' is not a valid floating point value";
        return EConvertError(std::move(message));
    }
};

class EExternal : public Exception {
public:
    using Exception::Exception;
};

class EMathError : public EExternal {
public:
    using EExternal::EExternal;
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Floating point overflow") {}
};
