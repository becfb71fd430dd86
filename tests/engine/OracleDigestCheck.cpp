// SPDX-License-Identifier: GPL-3.0-or-later
// oracle_digest_check FILE: the portable operations on the oracle's case
// stream against the digests the x87 unit gave for the same cases on an
// x86-64 host (x87_oracle_digests). Names each block that differs.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "OracleCases.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "r");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    int failures = 0;
    int operations = 0;
    // The file must give one line per operation, in the order of kOperations: its name, its case
    // count, then one hex digest per block. A line that is missing or names another operation ends
    // the run with status 1.
    for (const oracle::Operation operation : oracle::kOperations) {
        char name[32];
        long count = 0;
        if (std::fscanf(in, "%31s %ld", name, &count) != 2 || std::strcmp(name, oracle::Name(operation)) != 0) {
            std::fprintf(stderr, "%s: no digests for %s\n", argv[1], oracle::Name(operation));
            return 1;
        }
        // Each operation starts its stream again from kFirstState, so that it draws the same cases
        // the x86-64 host digested for that operation.
        oracle::CaseStream stream(operation, oracle::kFirstState);
        int differing = 0;
        for (long start = 0; start < count; start += long(oracle::kBlock)) {
            unsigned long long expected = 0;
            if (std::fscanf(in, "%llx", &expected) != 1) {
                std::fprintf(stderr, "%s: digests of %s end early\n", argv[1], name);
                return 1;
            }
            oracle::Digest digest;
            oracle::Case first{};
            // The last block may be short. With a count of 10000 and a kBlock of 4096, the blocks
            // hold cases 0 to 4095, 4096 to 8191 and 8192 to 9999.
            for (long i = start; i < count && i < start + long(oracle::kBlock); ++i) {
                const oracle::Case c = stream.Next();
                if (i == start)
                    first = c;
                digest.Add(oracle::Portable(operation, c));
            }
            // Every differing block is counted, but only the first five are named. A digest cannot
            // say which case differs, so the block's first case is shown as a place to start.
            if (digest.Value() != expected && ++differing <= 5)
                std::fprintf(stderr, "%s: cases %ld to %ld differ from the x87 unit's; the first is %s\n", name, start,
                             std::min(count, start + long(oracle::kBlock)) - 1,
                             oracle::Describe(operation, first).c_str());
        }
        std::printf("%s: %ld cases (%zu from the boundary table), %s\n", name, count, stream.BoundaryCount(),
                    differing == 0 ? "all agree with the x87 unit" : "DIFFERENT");
        failures += differing != 0;
        ++operations;
    }
    std::fclose(in);
    // The exit status is 0 only when no block of any operation differed and all seven operations
    // were read.
    return failures == 0 && operations == 7 ? 0 : 1;
}
