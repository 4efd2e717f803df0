#pragma once
// Inner loops shared by the correlation and LPC code. Every output is its own running sum,
// accumulated in index order, so computing several outputs side by side in vector lanes
// gives exactly the sums of the one-at-a-time loops (each lane does one multiply and one add
// per step, never fused, never reassociated). Spare lanes compute sums nobody reads; they
// only ever read inside the arrays.
#include <cstring>

namespace puffkin::kernels {

typedef float v4 __attribute__((vector_size(16)));

// acc[l] = sum over m < len of x[m] * y[l + m], for l < 4 * V.
template <int V> inline void LagGroup(const float* x, const float* y, int len, float* acc) {
    v4 a[V];
    for (int v = 0; v < V; ++v) a[v] = v4{0.0f, 0.0f, 0.0f, 0.0f};
    for (int m = 0; m < len; ++m) {
        const float s = x[m];
        const v4 xm = {s, s, s, s};
        for (int v = 0; v < V; ++v) {
            v4 yv;
            std::memcpy(&yv, y + m + 4 * v, sizeof yv);
            a[v] += xm * yv;
        }
    }
    std::memcpy(acc, a, sizeof a);
}

inline void LagOne(const float* x, const float* y, int len, float* acc) {
    float s = 0.0f;
    for (int m = 0; m < len; ++m) s += x[m] * y[m];
    acc[0] = s;
}

// Widest group (16, 8, 4 or 1 lanes) worth using for `left` outputs when lanes may reach
// `room` positions past the first.
inline int GroupWidth(int left, long room) {
    if (left > 8 && room >= 16) return 16;
    if (left > 4 && room >= 8) return 8;
    if (left > 1 && room >= 4) return 4;
    return 1;
}

inline void RunGroup(int W, const float* x, const float* y, int len, float* acc) {
    switch (W) {
    case 16: LagGroup<4>(x, y, len, acc); break;
    case 8: LagGroup<2>(x, y, len, acc); break;
    case 4: LagGroup<1>(x, y, len, acc); break;
    default: LagOne(x, y, len, acc); break;
    }
}

// out[l] = sum over m < len of x[m] * y[l + m], for l < nl. y is readable up to yAvail - 1
// (at least nl - 1 + len - 1).
inline void CorrelateLags(const float* x, const float* y, int len, int nl, float* out, long yAvail) {
    float acc[16];
    int l = 0;
    while (l < nl) {
        const int left = nl - l;
        const int W = GroupWidth(left, yAvail - (l + len - 1));
        RunGroup(W, x, y + l, len, acc);
        const int real = left < W ? left : W;
        for (int q = 0; q < real; ++q) out[l + q] = acc[q];
        l += real;
    }
}

// out[q] = sum over k < wsize - (j0 + q) of s[k] * s[k + j0 + q], for q < nl (j0 >= 1).
// Lanes of a group share the loop over the samples every one of them uses, then each lane
// finishes its own (longer) sum in order.
inline void AutocorrLags(const float* s, int wsize, int j0, int nl, float* out) {
    float acc[16];
    int q0 = 0;
    while (q0 < nl) {
        const int left = nl - q0;
        const int W = GroupWidth(left, 16);
        const int jfirst = j0 + q0;
        const int common = wsize - (jfirst + W - 1);  // samples every lane of the group uses
        const int real = left < W ? left : W;
        if (common > 0) RunGroup(W, s, s + jfirst, common, acc);
        else
            for (int q = 0; q < W; ++q) acc[q] = 0.0f;
        for (int q = 0; q < real; ++q) {
            const int j = jfirst + q;
            for (int k = common > 0 ? common : 0; k < wsize - j; ++k) acc[q] += s[k] * s[k + j];
            out[q0 + q] = acc[q];
        }
        q0 += real;
    }
}

}  // namespace puffkin::kernels
