/*
 * Builds Hann windows and recycles float arrays, both kept in process-wide maps keyed by length.
 * Each store has its own mutex, held for map access but not while a window is computed or an array
 * is zeroed. Windowing goes through the cache, so a length's first use pays for the cosines and
 * later uses only for a lookup.
 */
#include "pitch/SignalUtils.h"

#include <algorithm>
#include <cmath>

namespace puffkin {

std::mutex Window::listAccessLock;
std::mutex ArrayPool::listAccessLock;
std::size_t ArrayPool::allocated = 0;

std::map<int, std::vector<float>>& Window::hanningList() {
    static std::map<int, std::vector<float>> list;
    return list;
}

std::vector<float> Window::CreateHanning(int n) {
    std::vector<float> w(static_cast<std::size_t>(std::max(n, 0)));
    const float arg = 6.2831855f / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        // Sampling at half steps keeps the window symmetric with no zero at either end: n = 4
        // gives about 0.146, 0.854, 0.854, 0.146.
        const float x = arg * (static_cast<float>(i) + 0.5f);
        w[static_cast<std::size_t>(i)] = 0.5f - 0.5f * static_cast<float>(std::cos(static_cast<double>(x)));
    }
    return w;
}

const std::vector<float>& Window::Hanning(int n) {
    {
        std::lock_guard<std::mutex> lock(listAccessLock);
        auto it = hanningList().find(n);
        if (it != hanningList().end()) return it->second;
    }
    // Built outside the lock; a racing caller may have stored an equal window meanwhile, in
    // which case that one is kept so references already handed out stay valid.
    std::vector<float> w = CreateHanning(n);
    std::lock_guard<std::mutex> lock(listAccessLock);
    auto [it, inserted] = hanningList().emplace(n, std::move(w));
    return it->second;
}

void Window::ApplyHanning(const float* din, int didx, float* dout, int n, float preemp) {
    const float* w = Hanning(n).data();
    const float* d = din + didx;
    // The exact zero test matters for bounds as well as speed: this branch stops at d[n - 1].
    if (preemp == 0.0f) {
        for (int i = 0; i < n; ++i) dout[i] = w[i] * d[i];
    } else {
        for (int i = 0; i < n; ++i) dout[i] = w[i] * (d[i + 1] - preemp * d[i]);
    }
}

void Window::ApplyHanning(const std::vector<float>& din, int didx, std::vector<float>& dout, int n, float preemp) {
    ApplyHanning(din.data(), didx, dout.data(), n, preemp);
}

std::map<int, std::vector<std::vector<float>>>& ArrayPool::freeList() {
    static std::map<int, std::vector<std::vector<float>>> list;
    return list;
}

std::vector<float> ArrayPool::Take(int n) {
    if (n < 1) return {};
    std::vector<float> arr;
    {
        std::lock_guard<std::mutex> lock(listAccessLock);
        auto it = freeList().find(n);
        if (it != freeList().end() && !it->second.empty()) {
            arr = std::move(it->second.back());
            it->second.pop_back();
        } else {
            ++allocated;
        }
    }
    // Empty here means the pool had no match, since PutBack never stores an empty array. Both
    // branches return n zeros, so callers never see old contents.
    if (arr.empty()) {
        arr.assign(static_cast<std::size_t>(n), 0.0f);
    } else {
        std::fill(arr.begin(), arr.end(), 0.0f);
    }
    return arr;
}

void ArrayPool::PutBack(std::vector<float>&& arr) {
    if (arr.empty()) return;
    // Filed under its present size, so an array resized by its holder joins the list for the new
    // length.
    const int n = static_cast<int>(arr.size());
    std::lock_guard<std::mutex> lock(listAccessLock);
    freeList()[n].push_back(std::move(arr));
    // Leaves the caller's vector definitely empty, so putting it back twice adds nothing.
    arr = std::vector<float>();
}

std::size_t ArrayPool::AllocatedCount() {
    std::lock_guard<std::mutex> lock(listAccessLock);
    return allocated;
}

std::size_t ArrayPool::FreeFloatCount() {
    std::lock_guard<std::mutex> lock(listAccessLock);
    std::size_t total = 0;
    // Two free arrays of 101 and one of 480 give 682; arrays still taken are not counted.
    for (auto& [n, stack] : freeList()) total += static_cast<std::size_t>(n) * stack.size();
    return total;
}

}  // namespace puffkin
