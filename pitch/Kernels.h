#pragma once
// Inner loops shared by the correlation and LPC code. Every output is its own running sum,
// accumulated in index order, so computing several outputs side by side (which the compiler
// can put into vector lanes) gives exactly the sums of the one-at-a-time loops.

namespace puffkin::kernels {

// out[l] = sum over m < len of x[m] * y[l + m], for l < nl.
inline void CorrelateLags(const float* x, const float* y, int len, int nl, float* out) {
    int l = 0;
    for (; l + 8 <= nl; l += 8) {
        float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const float* yl = y + l;
        for (int m = 0; m < len; ++m) {
            const float xm = x[m];
            for (int q = 0; q < 8; ++q) acc[q] += xm * yl[m + q];
        }
        for (int q = 0; q < 8; ++q) out[l + q] = acc[q];
    }
    for (; l + 4 <= nl; l += 4) {
        float acc[4] = {0, 0, 0, 0};
        const float* yl = y + l;
        for (int m = 0; m < len; ++m) {
            const float xm = x[m];
            for (int q = 0; q < 4; ++q) acc[q] += xm * yl[m + q];
        }
        for (int q = 0; q < 4; ++q) out[l + q] = acc[q];
    }
    for (; l < nl; ++l) {
        float acc = 0.0f;
        const float* yl = y + l;
        for (int m = 0; m < len; ++m) acc += x[m] * yl[m];
        out[l] = acc;
    }
}

// out[q] = sum over k < wsize - (j0 + q) of s[k] * s[k + j0 + q], for q < nl (j0 >= 0).
inline void AutocorrLags(const float* s, int wsize, int j0, int nl, float* out) {
    int q0 = 0;
    for (; q0 < nl; q0 += 8) {
        const int w = (nl - q0) < 8 ? (nl - q0) : 8;
        const int jfirst = j0 + q0;
        const int jlast = jfirst + w - 1;
        float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        const int common = wsize - jlast;  // every lane of this group runs at least this far
        const float* sj = s + jfirst;
        if (w == 8) {
            for (int k = 0; k < common; ++k) {
                const float sk = s[k];
                for (int q = 0; q < 8; ++q) acc[q] += sk * sj[k + q];
            }
        } else {
            for (int k = 0; k < common; ++k) {
                const float sk = s[k];
                for (int q = 0; q < w; ++q) acc[q] += sk * sj[k + q];
            }
        }
        for (int q = 0; q < w; ++q) {
            const int end = wsize - (jfirst + q);
            for (int k = common > 0 ? common : 0; k < end; ++k) acc[q] += s[k] * sj[k + q];
            out[q0 + q] = acc[q];
        }
    }
}

}  // namespace puffkin::kernels
