// The vectorised inner loops must give bit for bit the sums of the plain loops.
#include <gtest/gtest.h>

#include <vector>

#include "pitch/Kernels.h"
#include "tests/pitch/Signals.h"

using namespace puffkin;

TEST(Kernels, CorrelationSumsEqualThePlainLoop) {
    testsignals::Rng rng(5);
    std::vector<float> x(700);
    for (float& v : x) v = static_cast<float>(rng.Uniform(-30000, 30000));
    // No length and lag count here trips the skip below: the largest pair reaches offset 300 + 179
    // = 479, well under avail = 680. Larger values added to these lists could be dropped silently.
    for (int len : {1, 23, 180}) {
        for (int nl : {1, 3, 7, 8, 9, 17, 38, 301}) {
            std::vector<float> out(static_cast<std::size_t>(nl));
            const long avail = static_cast<long>(x.size()) - 20;
            if (nl - 1 + len - 1 >= avail) continue;
            kernels::CorrelateLags(x.data(), x.data() + 20, len, nl, out.data(), avail);
            for (int l = 0; l < nl; ++l) {
                float s = 0.0f;
                for (int m = 0; m < len; ++m) s += x[m] * x[20 + l + m];
                // Float addition depends on order, so exact equality holds a kernel to adding the
                // products of one lag in rising m. Splitting one sum into partial sums could round
                // differently and fail here.
                ASSERT_EQ(out[l], s) << len << " " << nl << " " << l;
            }
        }
    }
}

TEST(Kernels, AutocorrelationSumsEqualThePlainLoop) {
    testsignals::Rng rng(6);
    std::vector<float> s(479);
    for (float& v : s) v = static_cast<float>(rng.Uniform(-1000, 1000));
    for (int wsize : {5, 18, 100, 479}) {
        for (int p : {1, 4, 18, 40, 100}) {
            std::vector<float> out(static_cast<std::size_t>(p));
            kernels::AutocorrLags(s.data(), wsize, 1, p, out.data());
            // Lag j is stored at out[j - 1], and lag 0 is not returned. Where p reaches past the
            // window, as with wsize 5 and p 18, lags 5 to 18 have no products and must come out as
            // 0.
            for (int j = 1; j <= p; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < wsize - j; ++k) sum += s[k] * s[k + j];
                ASSERT_EQ(out[j - 1], sum) << wsize << " " << p << " " << j;
            }
        }
    }
}
