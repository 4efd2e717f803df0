/*
 * Replaces ALSA's error handler with one that drops every message; without PUFFKIN_HAVE_ALSA the
 * call does nothing.
 */
#include "platform/sdl/QuietAudioLibrary.h"

#ifdef PUFFKIN_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace puffkin {

#ifdef PUFFKIN_HAVE_ALSA
namespace {
void Ignore(const char*, int, const char*, int, const char*, ...) {}
}  // namespace
#endif

void QuietAudioLibrary() {
#ifdef PUFFKIN_HAVE_ALSA
    snd_lib_error_set_handler(&Ignore);
#endif
}

}  // namespace puffkin
