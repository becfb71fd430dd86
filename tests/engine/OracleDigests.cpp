// SPDX-License-Identifier: GPL-3.0-or-later
// x87_oracle_digests FILE COUNT: runs the oracle's case stream of every
// operation through the x87 unit and writes a digest of each block of
// outcomes, for a comparison on another CPU (x86-64 only).

#include <cstdio>
#include <cstdlib>

#include "OracleCases.h"
#include "X87.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE RANDOM-CASES-PER-OPERATION\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 2;
    }
    const long random = std::strtol(argv[2], nullptr, 10);
    const x87::Environment environment;
    for (const oracle::Operation operation : oracle::kOperations) {
        oracle::CaseStream stream(operation, oracle::kFirstState);
        const long count = long(stream.BoundaryCount()) + random;
        std::fprintf(out, "%s %ld", oracle::Name(operation), count);
        for (long start = 0; start < count; start += long(oracle::kBlock)) {
            oracle::Digest digest;
            for (long i = start; i < count && i < start + long(oracle::kBlock); ++i)
                digest.Add(x87::Hardware(operation, stream.Next()));
            std::fprintf(out, " %016llx", static_cast<unsigned long long>(digest.Value()));
        }
        std::fprintf(out, "\n");
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
