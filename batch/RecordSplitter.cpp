// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordSplitter.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kLowBits = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// The high bit set in the lowest byte of `word` that is zero, and maybe in
// bytes above it: the lowest set bit is exact.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) noexcept { return (word - kLowBits) & ~word & kHighBits; }

// The first quote, CR or LF in [from, size), or size: eight bytes at a time,
// since the rows are mostly bytes that are none of them.
std::size_t FindStop(const char *data, std::size_t from, std::size_t size) noexcept
{
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            const std::uint64_t stops = ZeroBytes(word ^ ('"' * kLowBits)) | ZeroBytes(word ^ ('\r' * kLowBits)) |
                                        ZeroBytes(word ^ ('\n' * kLowBits));
            if (stops != 0)
                return i + std::size_t(std::countr_zero(stops)) / 8;
        }
    }
    for (; i < size; ++i)
        if (data[i] == '"' || data[i] == '\r' || data[i] == '\n')
            return i;
    return size;
}

} // namespace

RecordSplitter::RecordSplitter(char delimiter) : delimiter_(delimiter) {}

void RecordSplitter::Drop(std::size_t count) noexcept
{
    scanned_ -= count;
    lastEnd_ -= count;
}

void RecordSplitter::Scan(std::string_view bytes)
{
    const char *const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = scanned_;
    while (i < size) {
        switch (state_) {
        case State::Unquoted: {
            // Delimiters change nothing here: only a line end, or a quote
            // that begins a cell, which is the record's first byte or
            // follows a delimiter (a quote inside a cell is data).
            i = FindStop(data, i, size);
            if (i == size)
                break;
            const char c = data[i];
            if (c != '"')
                lastEnd_ = i + 1;
            else if (i == 0 || data[i - 1] == delimiter_ || data[i - 1] == '\r' || data[i - 1] == '\n')
                state_ = State::Quoted;
            ++i;
            break;
        }
        case State::Quoted: {
            const void *quote = std::memchr(data + i, '"', size - i);
            if (!quote) {
                i = size;
                break;
            }
            i = std::size_t(static_cast<const char *>(quote) - data) + 1;
            state_ = State::QuoteInQuoted;
            break;
        }
        case State::QuoteInQuoted:
            // A doubled quote is one quote of the cell's text; after the
            // closing quote comes a delimiter or a record's end, taken as
            // after an unquoted cell (other text the block's reader refuses).
            if (data[i] == '"') {
                state_ = State::Quoted;
                ++i;
            } else {
                state_ = State::Unquoted;
            }
            break;
        }
    }
    scanned_ = i;
}
