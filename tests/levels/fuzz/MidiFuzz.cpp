// Any bytes: the reader either refuses them with a message or reads them, and whatever it reads
// the importer either refuses with a message or turns into a song that loads. A crash, an
// out-of-bounds access, undefined behaviour or a refusal without a message is a finding.
// Seeds: tests/levels/fixtures/midi/*.mid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "levels/MidiFile.h"
#include "levels/SongImporter.h"
#include "platform/system/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (puffkin::Debug::SetSilent(true), true);
    (void)quiet;
    puffkin::MidiFile file;
    std::string error;
    if (!puffkin::MidiFile::Read({data, size}, file, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    puffkin::ImportOptions options;
    options.fileName = "fuzz.mid";
    const auto result = puffkin::ImportSong(file, options, puffkin::LevelGeometry{});
    if (!result.ok && result.error.empty()) std::abort();
    if (result.ok && result.toml.empty()) std::abort();
    return 0;
}
