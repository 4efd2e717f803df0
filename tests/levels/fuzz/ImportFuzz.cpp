// libFuzzer target: the whole road of a dropped file to a checked level (ImportToLevel.h). A crash,
// sanitizer report, refusal without a message or accepted song that does not load is a finding.
// Seeds: tests/fuzz/corpus/import (the worst kinds of file: tempo maps of 100,000 changes, rests
// of years, deep RIFF nesting) and the tunes of tests/fuzz/corpus/midi; the test ImportSeeds runs
// each of them whole, since scripts/fuzz lets the fuzzer mutate only their first 16 KiB.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ImportToLevel.h"
#include "platform/system/Log.h"

using namespace puffkin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (Debug::SetSilent(true), true);
    (void)quiet;
    const std::string fault = fuzz::ImportToLevel(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "import fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
