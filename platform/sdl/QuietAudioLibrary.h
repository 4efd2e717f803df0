#pragma once

namespace puffkin {

// ALSA prints several lines of its own to stderr when a machine has no sound card; SDL's error
// text already says what failed, and we log that in one line. Safe to call more than once.
void QuietAudioLibrary();

}  // namespace puffkin
