#pragma once
// Process-wide Hann-window cache and scratch-array pool shared by every tracker.
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace puffkin {

class Window {
public:
    // The cached window of length n, built on first request. The reference stays valid for the
    // life of the process (windows are never removed).
    static const std::vector<float>& Hanning(int n);
    // Writes n windowed samples into dout[0..n-1]; with a non-zero preemp it reads din[didx..didx+n].
    static void ApplyHanning(const float* din, int didx, float* dout, int n, float preemp);
    static void ApplyHanning(const std::vector<float>& din, int didx, std::vector<float>& dout, int n, float preemp);
    static std::vector<float> CreateHanning(int n);

private:
    static std::map<int, std::vector<float>>& hanningList();
    static std::mutex listAccessLock;
};

// Arrays are pooled by exact length. An array taken from the pool belongs to the caller until
// it is put back; moving a std::vector keeps its buffer, so no copy or allocation is involved.
class ArrayPool {
public:
    static std::vector<float> Take(int n);
    // An empty vector (a moved-from or never-filled one) is ignored.
    static void PutBack(std::vector<float>&& arr);

    // Diagnostics: arrays ever allocated by Take, and floats held in free arrays right now.
    static std::size_t AllocatedCount();
    static std::size_t FreeFloatCount();

private:
    static std::map<int, std::vector<std::vector<float>>>& freeList();
    static std::mutex listAccessLock;
    static std::size_t allocated;
};

}  // namespace puffkin
