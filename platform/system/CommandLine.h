#pragma once
// Numbers given on the command line, read strictly: the whole text is one number inside the
// option's range, or the option is refused with a message naming it ("--frames needs a whole
// number from 1 to 1000000, not "99999999999""). Every executable reads its options with these.
#include <csignal>
#include <string>
#include <string_view>

namespace puffkin {

bool ReadWholeNumberArg(std::string_view option, std::string_view text, long long low, long long high, long long& out,
                        std::string& error);
bool ReadIntArg(std::string_view option, std::string_view text, int low, int high, int& out, std::string& error);
bool ReadRealArg(std::string_view option, std::string_view text, double low, double high, double& out,
                 std::string& error);
// WIDTHxHEIGHT, each side from low to high.
bool ReadSizeArg(std::string_view option, std::string_view text, int lowWidth, int lowHeight, int high, int& width,
                 int& height, std::string& error);

// SIGINT and SIGTERM set a flag instead of ending the process, for runs that must stop
// between frames and clean up (an offscreen run writing a picture). 0 until one arrives.
void CatchStopSignals();
int StopSignalReceived();
const char* StopSignalName(int signo);  // "SIGINT", "SIGTERM"
// For tools with nothing to finish: SIGINT and SIGTERM end the process at once with status
// 128 + the signal's number (what they write is atomic, or a report that is simply cut short).
void ExitOnStopSignals();

}  // namespace puffkin
