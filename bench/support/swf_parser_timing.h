#pragma once
// The npm swf-parser's time for a movie, measured inside node in the
// benchmark's run (module loading and one warm-up parse excluded), for
// benchmarks that compare our readers with it. A benchmark that defines
// TESSEL_BENCH_NODE_READERS links the test helpers that install the parser.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifdef TESSEL_BENCH_NODE_READERS
#include "support/external_tools.h"
#endif

namespace bench_support {

// Milliseconds per parse of the movie over the runs; 0 when the parser
// cannot be had.
inline double SwfParserMilliseconds(const std::filesystem::path& movie, int runs) {
#ifdef TESSEL_BENCH_NODE_READERS
    namespace fs = std::filesystem;
    const fs::path node = test_support::NodeReaders();
    if (node.empty()) return 0;
    const fs::path script = fs::temp_directory_path() / ("bench-swf-parser-" + std::to_string(::getpid()) + ".mjs");
    std::ofstream(script) << "import { readFileSync } from 'node:fs';\n"
                             "import { createRequire } from 'node:module';\n"
                             "const require = createRequire(process.argv[2] + '/');\n"
                             "const { parseSwf } = await import(require.resolve('swf-parser'));\n"
                             "const bytes = readFileSync(process.argv[3]);\n"
                             "parseSwf(bytes);\n"
                             "const t0 = process.hrtime.bigint();\n"
                             "for (let i = 0; i < Number(process.argv[4]); ++i) parseSwf(bytes);\n"
                             "console.log(Number(process.hrtime.bigint() - t0) / 1e6 / Number(process.argv[4]));\n";
    const auto result = test_support::RunCommand("node " + test_support::ShellQuote(script) + " " +
                                                 test_support::ShellQuote(node) + " " + test_support::ShellQuote(movie) +
                                                 " " + std::to_string(runs) + " 2>&1");
    fs::remove(script);
    if (result.status != 0) return 0;
    return std::stod(result.output);
#else
    (void)movie;
    (void)runs;
    return 0;
#endif
}

}  // namespace bench_support
