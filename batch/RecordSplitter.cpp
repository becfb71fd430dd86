// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordSplitter.h"

#include <cstring>

RecordSplitter::RecordSplitter(char delimiter) : delimiter_(delimiter)
{
    for (const char c : {delimiter, '\r', '\n'})
        endsCell_[static_cast<unsigned char>(c)] = true;
}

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
        case State::CellStart:
            if (data[i] == '"') {
                state_ = State::Quoted;
                ++i;
                break;
            }
            state_ = State::Unquoted;
            [[fallthrough]];
        case State::Unquoted: {
            // A quote inside an unquoted cell is data.
            while (i < size && !endsCell_[static_cast<unsigned char>(data[i])])
                ++i;
            if (i == size)
                break;
            const char c = data[i++];
            if (c != delimiter_)
                lastEnd_ = i;
            state_ = State::CellStart;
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
        case State::QuoteInQuoted: {
            const char c = data[i];
            if (c == '"') {
                // A doubled quote: one quote of the cell's text.
                state_ = State::Quoted;
                ++i;
            } else {
                // The closing quote: a delimiter or a record's end follows,
                // taken as after an unquoted cell; other text is refused by
                // the block's reader.
                state_ = State::Unquoted;
            }
            break;
        }
        }
    }
    scanned_ = i;
}
