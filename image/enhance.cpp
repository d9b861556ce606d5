#include "enhance.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

using vips::VImage;

namespace {

// The thresholds were set on photos degraded by known amounts, and checked on others held out.

/// The analysis sample's longer side, in pixels.
constexpr int sampleEdge = 400;
/// Share of pixels allowed past the black and white points: a hot pixel or two, no more.
constexpr double endClip = 2e-6;
/// Black point (0..255) from which the image counts as lifted: washed out or flat.
constexpr double liftFrom = 8, liftFull = 24;
/// A top gap below this (0..255) is left alone even in a lifted image.
constexpr double gapFrom = 4, gapFull = 16;
/// Median luma (0..1) below which an image without highlights counts as dark.
constexpr double darkFrom = 0.4, darkFull = 0.12;
/// Top gap (share of the range) over which a dark image counts as under-exposed.
constexpr double underFrom = 0.1, underFull = 0.22;
/// A stretch never spreads less than this many levels over the whole range.
constexpr double minRange = 110;
/// Under-exposure lifts the levelled median from below `liftBelow` towards `liftTarget`.
constexpr double liftBelow = 0.3, liftTarget = 0.42, minGamma = 0.5;
/// The highlights that judge a cast: the brightest share of pixels.
constexpr double highlightShare = 0.01;
/// Cast size (natural log of channel ratios against green) that counts, and the largest
/// taken for a cast rather than the colour of the light in the scene.
constexpr double castFrom = 0.1, castFull = 0.2, castMax = 0.3, castBeyond = 0.4;
/// Largest median distance of the highlights from their common tint.
constexpr double castSpread = 0.06;
/// Second brightest channel of the highlights (0..1) that makes them a white under a cast.
constexpr double whiteFrom = 0.8, whiteFull = 0.87;

constexpr std::array<double, 3> luma = {0.2126, 0.7152, 0.0722};

/// 0 up to `from`, 1 from `full` on (either order), smooth between.
double ramp(double from, double full, double x) {
    const double t = std::clamp((x - from) / (full - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

/// The value below which `fraction` of `values` lie.
double percentile(std::vector<float> values, double fraction) {
    if (values.empty())
        return 0;
    const auto k = size_t(std::clamp(fraction, 0.0, 1.0) * double(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + long(k), values.end());
    return values[k];
}

using Rgb = std::array<double, 3>;

/// One tone curve per channel: levels (shared by the channels), then a white-balance gain,
/// then a gamma (shared).
struct Correction {
    double black = 0, white = 255;
    Rgb gain{1, 1, 1};
    double gamma = 1;

    [[nodiscard]] double levelled(double v) const {
        return std::clamp((v - black) / (white - black), 0.0, 1.0);
    }
    [[nodiscard]] double operator()(double v, size_t channel) const {
        return std::pow(std::min(1.0, levelled(v) * gain[channel]), gamma);
    }
};

/// The lowest and highest channel values that more than a hot pixel or two reach, from the
/// per-channel histograms (256 bins each, channel after channel).
std::pair<double, double> ends(const std::vector<double>& histogram) {
    double low = 255, high = 0;
    for (size_t b = 0; b < 3; ++b) {
        const auto first = histogram.begin() + long(b * 256);
        const double allowed = endClip * std::accumulate(first, first + 256, 0.0);
        double below = 0, above = 0;
        size_t lo = 0, hi = 255;
        while (lo < 255 && below + first[long(lo)] <= allowed)
            below += first[long(lo++)];
        while (hi > 0 && above + first[long(hi)] <= allowed)
            above += first[long(hi--)];
        low = std::min(low, double(lo));
        high = std::max(high, double(hi));
    }
    return {low, high};
}

double lumaOf(const Rgb& v) {
    return luma[0] * v[0] + luma[1] * v[1] + luma[2] * v[2];
}

/// The cast of the highlights as log(red / green), log(blue / green), or nothing when they
/// do not look like a white under a cast: too dim, too scattered, too small a tint, too
/// strong a one (a sunset, not a cast), or a magenta or green tint rather than the warm or
/// cool of a wrongly balanced light. The strength grows with the evidence.
Rgb castGain(const std::vector<Rgb>& levelled) {
    std::vector<float> brightness;
    brightness.reserve(levelled.size());
    for (const Rgb& v : levelled)
        brightness.push_back(float(lumaOf(v)));
    const double brightFrom = std::max(0.5, percentile(brightness, 1 - highlightShare));
    std::vector<float> us, ws, seconds;
    for (size_t k = 0; k < levelled.size(); ++k) {
        if (brightness[k] < brightFrom)
            continue;
        const Rgb& v = levelled[k];
        const double r = std::max(v[0], 0.01), g = std::max(v[1], 0.01), b = std::max(v[2], 0.01);
        us.push_back(float(std::log(r / g)));
        ws.push_back(float(std::log(b / g)));
        seconds.push_back(float(r + g + b - std::max({r, g, b}) - std::min({r, g, b})));
    }
    if (us.size() < 20)
        return {1, 1, 1};
    const double u = percentile(us, 0.5), w = percentile(ws, 0.5);
    std::vector<float> distance;
    for (size_t k = 0; k < us.size(); ++k)
        distance.push_back(float(std::hypot(us[k] - u, ws[k] - w)));
    const double size = std::hypot(u, w);
    // Along (1, -1) red and blue move apart (warm or cool light); along (1, 1) together.
    const double tint = std::abs(u + w) / std::max(std::abs(u - w), 1e-6);
    const double strength = ramp(whiteFrom, whiteFull, percentile(seconds, 0.5)) *
                            ramp(castSpread, castSpread / 2, percentile(distance, 0.5)) *
                            ramp(castFrom, castFull, size) * ramp(castBeyond, castMax, size) *
                            ramp(2, 1.2, tint);
    return {std::exp(-strength * u), 1, std::exp(-strength * w)};
}

Correction decide(const std::vector<Rgb>& pixels, const std::vector<double>& histogram) {
    Correction c;
    std::vector<float> lumas;
    lumas.reserve(pixels.size());
    for (const Rgb& p : pixels)
        lumas.push_back(float(lumaOf(p) / 255));
    const auto [low, high] = ends(histogram);
    const double gap = 255 - high;
    const double median = percentile(lumas, 0.5);

    // A lifted black says washed out or flat. Missing highlights alone only count in a dark
    // image: a dim photo of a pale subject is not under-exposed.
    const double lifted = ramp(liftFrom, liftFull, low);
    const double dark = ramp(darkFrom, darkFull, median);
    const double under = dark * ramp(underFrom * 255, underFull * 255, gap);
    c.black = low * lifted;
    c.white = 255 - gap * std::max(lifted * ramp(gapFrom, gapFull, gap), under);
    if (c.white - c.black < minRange) {
        const double mid = (c.white + c.black) / 2;
        c.black = std::min(c.black, mid - minRange / 2);
        c.white = std::max(c.white, mid + minRange / 2);
    }

    std::vector<Rgb> levelled;
    levelled.reserve(pixels.size());
    for (const Rgb& p : pixels)
        levelled.push_back({c.levelled(p[0]), c.levelled(p[1]), c.levelled(p[2])});
    c.gain = castGain(levelled);

    // Stretching the top cannot lift the mid-tones of an under-exposed photo; a gamma does.
    for (size_t k = 0; k < levelled.size(); ++k) {
        Rgb v = levelled[k];
        for (size_t b = 0; b < 3; ++b)
            v[b] = std::min(1.0, v[b] * c.gain[b]);
        lumas[k] = float(lumaOf(v));
    }
    const double levelledMedian = percentile(lumas, 0.5);
    if (levelledMedian > 0.01 && levelledMedian < liftBelow) {
        const double full = std::log(liftTarget) / std::log(levelledMedian);
        c.gamma = std::max(minGamma, 1 + (full - 1) * under * (1 - lifted));
    }
    return c;
}

} // namespace

VImage enhanced(const VImage& image) {
    const VImage rgb =
        image.bands() > 3 ? image.extract_band(0, VImage::option()->set("n", 3)) : image;

    // Point samples, not averages, so the sample's spread of colours is the image's.
    const int step =
        std::max(1, (std::max(rgb.width(), rgb.height()) + sampleEdge - 1) / sampleEdge);
    size_t bytes = 0;
    auto* data = static_cast<unsigned char*>(rgb.subsample(step, step).write_to_memory(&bytes));
    std::vector<Rgb> pixels;
    pixels.reserve(bytes / 3);
    double darkest = 255, lightest = 0;
    for (size_t i = 0; i + 2 < bytes; i += 3) {
        pixels.push_back({double(data[i]), double(data[i + 1]), double(data[i + 2])});
        darkest = std::min(darkest, lumaOf(pixels.back()));
        lightest = std::max(lightest, lumaOf(pixels.back()));
    }
    g_free(data);
    // A uniform colour is no photo to correct, and any curve would move its hue.
    if (lightest - darkest < 8)
        return image;

    // The ends of the histogram come from every pixel: a sample misses the few that reach them.
    std::vector<double> histogram(256 * 3);
    auto* counts = static_cast<guint32*>(rgb.hist_find().write_to_memory(&bytes));
    for (size_t v = 0; v < 256; ++v)
        for (size_t b = 0; b < 3; ++b)
            histogram[b * 256 + v] = counts[v * 3 + b];
    g_free(counts);

    const Correction c = decide(pixels, histogram);
    std::vector<unsigned char> lut(256 * 3);
    for (size_t v = 0; v < 256; ++v)
        for (size_t b = 0; b < 3; ++b)
            lut[v * 3 + b] = static_cast<unsigned char>(std::lround(255 * c(double(v), b)));
    const VImage table =
        VImage::new_from_memory(lut.data(), lut.size(), 256, 1, 3, VIPS_FORMAT_UCHAR).copy_memory();
    VImage out = rgb.maplut(table);
    if (image.bands() > 3)
        out = out.bandjoin(image.extract_band(3, VImage::option()->set("n", image.bands() - 3)));
    return out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}
