/*
 * Turns option texts into range-checked numbers and sets how the process reacts to stop signals.
 * The readers write their outputs only on success, and otherwise return false with a message in
 * error. ReadSizeArg builds on ReadIntArg, which builds on ReadWholeNumberArg. CatchStopSignals
 * and ExitOnStopSignals install handlers for the same two signals, so the later call wins.
 */
#include "platform/system/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace puffkin {

namespace {

std::string Quoted(std::string_view text) {
    std::string out(1, '"');
    out.append(text);
    out.push_back('"');
    return out;
}

std::string Real(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// A handler may interrupt the program anywhere, so it only stores into this type, which is written
// in one step.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int signo) { stopSignal = signo; }

// _exit skips atexit handlers and stdio flushing, which must not run inside a signal handler.
// SIGINT (2) gives status 130, SIGTERM (15) gives 143.
extern "C" void ExitOnSignal(int signo) { _exit(128 + signo); }

}  // namespace

bool ReadWholeNumberArg(std::string_view option, std::string_view text, long long low, long long high, long long& out,
                        std::string& error) {
    long long v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (!text.empty() && text.front() == '+') ++first;  // from_chars takes no plus sign
    const auto [end, ec] = std::from_chars(first, last, v);
    // A lone "+" leaves first == last, "12abc" stops before last, and a number too big for long
    // long sets ec.
    if (text.empty() || first == last || ec != std::errc() || end != last || v < low || v > high) {
        error = std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not " + Quoted(text);
        return false;
    }
    out = v;
    return true;
}

bool ReadIntArg(std::string_view option, std::string_view text, int low, int high, int& out, std::string& error) {
    long long v = 0;
    if (!ReadWholeNumberArg(option, text, low, high, v, error)) return false;
    // The limits were ints, so the narrowing loses nothing.
    out = int(v);
    return true;
}

bool ReadRealArg(std::string_view option, std::string_view text, double low, double high, double& out,
                 std::string& error) {
    // strtod, since from_chars for doubles is missing from some standard libraries we build
    // with; it needs a terminated string and skips leading blanks, which are refused here.
    const std::string s(text);
    char* end = nullptr;
    // strtod leaves errno alone on success, so an old ERANGE would refuse a good number.
    errno = 0;
    const double v = s.empty() || std::isspace(static_cast<unsigned char>(s[0])) ? NAN : std::strtod(s.c_str(), &end);
    // end stays null when strtod was not called; *end catches trailing text, and isfinite refuses
    // "inf" and "nan".
    if (s.empty() || !end || *end || errno == ERANGE || !std::isfinite(v) || v < low || v > high) {
        error =
            std::string(option) + " needs a number from " + Real(low) + " to " + Real(high) + ", not " + Quoted(text);
        return false;
    }
    out = v;
    return true;
}

bool ReadSizeArg(std::string_view option, std::string_view text, int lowWidth, int lowHeight, int high, int& width,
                 int& height, std::string& error) {
    const std::size_t x = text.find('x');
    // The one-side messages are dropped for one that describes the whole size.
    std::string ignored;
    int w = 0, h = 0;
    // "1280x720" splits at 4 into "1280" and "720". In "1280x720x2" the height text is "720x2",
    // which ReadIntArg refuses.
    if (x == std::string_view::npos || !ReadIntArg(option, text.substr(0, x), lowWidth, high, w, ignored) ||
        !ReadIntArg(option, text.substr(x + 1), lowHeight, high, h, ignored)) {
        error = std::string(option) + " wants WIDTHxHEIGHT such as 1280x720 (from " + std::to_string(lowWidth) + "x" +
                std::to_string(lowHeight) + " to " + std::to_string(high) + "x" + std::to_string(high) + "), not " +
                Quoted(text);
        return false;
    }
    width = w;
    height = h;
    return true;
}

void CatchStopSignals() {
    // Zeroed flags mean no SA_RESTART, so a blocking call can return early with EINTR when a
    // signal arrives.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The flag is never reset; a later signal only replaces the number.
int StopSignalReceived() { return int(stopSignal); }

void ExitOnStopSignals() {
    struct sigaction action {};
    action.sa_handler = ExitOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const char* StopSignalName(int signo) { return signo == SIGINT ? "SIGINT" : signo == SIGTERM ? "SIGTERM" : "a signal"; }

}  // namespace puffkin
