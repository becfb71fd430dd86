// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvReader.h"

#include <algorithm>
#include <cstring>

CsvReader::CsvReader(Source source, char delimiter, std::size_t bufferSize)
    : source_(std::move(source)), delimiter_(delimiter), buffer_(std::max<std::size_t>(bufferSize, 1))
{
}

// Replaces the buffer's contents, so it is called only once every byte up to end_ is read; after
// the source returns 0, atEnd_ stays set and the source is not asked again.
bool CsvReader::Refill()
{
    if (atEnd_)
        return false;
    position_ = 0;
    end_ = source_(buffer_.data(), buffer_.size());
    bytesRead_ += end_;
    if (end_ == 0)
        atEnd_ = true;
    return end_ != 0;
}

int CsvReader::Peek()
{
    if (position_ == end_ && !Refill())
        return -1;
    // The byte is widened as unsigned, so 0xFF reads as 255, never as the -1 that marks the end.
    return static_cast<unsigned char>(buffer_[position_]);
}

std::string_view CsvReader::Head(std::size_t atLeast)
{
    // Appends after the bytes already held instead of refilling, so Next later starts from
    // position 0 of the same bytes; a full 4-byte buffer asked for 10 grows to max(8, 10) = 10.
    while (!atEnd_ && end_ < atLeast) {
        if (end_ == buffer_.size())
            buffer_.resize(std::max(2 * buffer_.size(), atLeast));
        const std::size_t n = source_(buffer_.data() + end_, buffer_.size() - end_);
        bytesRead_ += n;
        end_ += n;
        if (n == 0)
            atEnd_ = true;
    }
    return {buffer_.data(), end_};
}

bool CsvReader::Next(std::vector<std::string> &cells)
{
    if (!started_) {
        started_ = true;
        // The mark may arrive split over several reads.
        static constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
        std::size_t matched = 0;
        std::string held;
        // Each matched byte is copied into held because the Peek for the next one may refill the
        // buffer and overwrite it.
        while (matched < 3 && Peek() == kMark[matched]) {
            held += buffer_[position_++];
            ++matched;
        }
        if (matched != 0 && matched < 3) {
            // Not a mark after all: its bytes begin the first cell. Put them
            // back in front of what is left of the buffer.
            std::vector<char> rest(buffer_.begin() + long(position_), buffer_.begin() + long(end_));
            rest.insert(rest.begin(), held.begin(), held.end());
            if (rest.size() > buffer_.size())
                buffer_.resize(rest.size());
            std::copy(rest.begin(), rest.end(), buffer_.begin());
            position_ = 0;
            end_ = rest.size();
        }
    }

    for (;;) {
        // Skips the LF of a CR LF left by the previous record without counting a line, since
        // ReadRecord counted the CR.
        if (afterCR_ && Peek() == '\n')
            ++position_;
        afterCR_ = false;
        if (Peek() == -1)
            return false;
        recordLine_ = line_;
        bool quoted = false;
        // quoted tells an empty line from a record whose only cell is "": that one is returned as
        // one empty cell.
        const std::size_t count = ReadRecord(cells, quoted);
        cells.resize(count);
        // An empty line reads as one empty unquoted cell.
        if (count == 1 && !quoted && cells[0].empty())
            continue;
        return true;
    }
}

namespace {

// The lines that end in [from, to): a CR LF counts once, a lone CR or LF
// once each; `afterCR` carries a CR at the end over to the next stretch.
long LineEnds(const char *from, const char *to, bool &afterCR)
{
    long ends = 0;
    for (const char *p = from; p != to; ++p) {
        if (*p == '\r') {
            ++ends;
            afterCR = true;
        } else {
            // For example "a\r\nb\n" gives 2: the CR counts, the LF right after it does not, the
            // last LF does.
            ends += *p == '\n' && !afterCR ? 1 : 0;
            afterCR = false;
        }
    }
    return ends;
}

} // namespace

void CsvReader::CellTooLong(long line, bool quoted) const
{
    throw SyntaxError(line, "a field of more than " + std::to_string(maxCellSize_) + " bytes begins here" +
                                (quoted ? " (a quote never closed?)" : "") + "; --max-cell-size raises the limit");
}

std::size_t CsvReader::ReadRecord(std::vector<std::string> &cells, bool &firstQuoted)
{
    std::size_t count = 0;
    for (;;) {
        if (count == cells.size())
            cells.emplace_back();
        std::string &cell = cells[count++];
        cell.clear();

        int c = Peek();
        if (c == '"') {
            if (count == 1)
                firstQuoted = true;
            // Errors name the line the quote opened on, since line_ moves on with every line end
            // inside the cell.
            const long openedOn = line_;
            bool afterCR = false;
            ++position_;
            for (;;) {
                if (position_ == end_ && !Refill())
                    throw SyntaxError(openedOn, "unterminated quoted field");
                // Everything up to the next quote is the cell's.
                const char *from = buffer_.data() + position_;
                const char *stop = static_cast<const char *>(std::memchr(from, '"', end_ - position_));
                const char *until = stop ? stop : buffer_.data() + end_;
                line_ += LineEnds(from, until, afterCR);
                // Compared by subtraction so nothing overflows: cell.size() is kept at or below
                // maxCellSize_.
                if (std::size_t(until - from) > maxCellSize_ - cell.size())
                    CellTooLong(openedOn, true);
                cell.append(from, until);
                position_ = std::size_t(until - buffer_.data());
                if (!stop)
                    continue;
                // A quote between a CR and an LF parts them, so they count as two line ends.
                afterCR = false;
                ++position_;
                // Peek refills when the quote was the buffer's last byte, so a doubled quote split
                // over two reads is still seen.
                if (Peek() == '"') {
                    if (cell.size() == maxCellSize_)
                        CellTooLong(openedOn, true);
                    cell += '"';
                    ++position_;
                    continue;
                }
                break;
            }
            c = Peek();
            if (c != -1 && c != '\n' && c != '\r' && c != static_cast<unsigned char>(delimiter_))
                throw SyntaxError(line_, "text after the closing quote of a field");
        } else {
            // Unquoted: up to the delimiter or the record's end.
            for (;;) {
                if (position_ == end_ && !Refill()) {
                    c = -1;
                    break;
                }
                const char *from = buffer_.data() + position_;
                const char *last = buffer_.data() + end_;
                const char *p = from;
                while (p != last && *p != delimiter_ && *p != '\n' && *p != '\r')
                    ++p;
                if (std::size_t(p - from) > maxCellSize_ - cell.size())
                    CellTooLong(line_, false);
                cell.append(from, p);
                position_ = std::size_t(p - buffer_.data());
                // Reaching the buffer's end without a stop means the cell may go on in the next
                // read, so the loop refills and appends.
                if (p != last) {
                    c = static_cast<unsigned char>(*p);
                    break;
                }
            }
        }

        if (c == -1)
            return count;
        ++position_; // the delimiter, or the line end's first byte
        if (c == static_cast<unsigned char>(delimiter_))
            continue;
        // For a,b followed by CR LF: the comma is skipped and b read, then the CR is consumed,
        // line_ counted once and afterCR_ set, so the next Next skips the LF.
        afterCR_ = c == '\r';
        ++line_;
        return count;
    }
}
