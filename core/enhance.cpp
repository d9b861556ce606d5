/*
 * Measures an image on a small sample, builds one brightness curve from it and applies that curve
 * to the full-size pixels, then strengthens dull colours. Levels picks the black and white points
 * from the histogram, a gamma is added, and both end up in a 256-entry table. Only the sample is
 * computed at once. The input needs three colour bands, with alpha as an optional fourth.
 */
#include "enhance.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using vips::VImage;

namespace {

// The stretch never exceeds [48, 207] to [0, 255], enough to lift a flat photo without
// blowing up noise.
constexpr double maxLow = 48;
constexpr double minHigh = 207;
constexpr double clipFraction = 0.005;
constexpr double vibrance = 0.25;
constexpr std::array<double, 3> luma = {0.2126, 0.7152, 0.0722};

/// Levels from the three channels' histograms taken together (256 bins × 3 bands,
/// interleaved): one curve for all channels, so every colour keeps its hue.
struct Levels {
    double low = 0;
    double high = 255;

    explicit Levels(const std::vector<guint32>& histogram) {
        std::array<double, 256> counts{};
        double total = 0;
        for (size_t v = 0; v < 256; ++v) {
            counts[v] = double(histogram[v * 3]) + histogram[v * 3 + 1] + histogram[v * 3 + 2];
            total += counts[v];
        }
        double below = 0;
        size_t lo = 0;
        // Skips dark bins while they hold at most 0.5 % of all counts together. With a total of
        // 3000 the limit is 15, so bins of 10, 4 and 5 stop it at 2.
        while (lo < 255 && below + counts[lo] <= clipFraction * total)
            below += counts[lo++];
        double above = 0;
        size_t hi = 255;
        while (hi > 0 && above + counts[hi] <= clipFraction * total)
            above += counts[hi--];
        low = std::min(double(lo), maxLow);
        // With low at most 48 and high at least 207, the divisor in operator() never falls below
        // 159, even for an image of one colour.
        high = std::max(double(hi), minHigh);
    }

    [[nodiscard]] double operator()(int v) const {
        return std::clamp((v - low) / (high - low), 0.0, 1.0);
    }
};

} // namespace

VImage enhanced(const VImage& image) {
    const bool alpha = image.bands() == 4;
    const VImage rgb = alpha ? image.extract_band(0, VImage::option()->set("n", 3)) : image;

    const double scale = std::min(1.0, 256.0 / std::max(rgb.width(), rgb.height()));
    const VImage sample = scale < 1 ? rgb.resize(scale) : rgb;
    const VImage histImage = sample.hist_find();
    size_t bytes = 0;
    void* data = histImage.write_to_memory(&bytes);
    const std::vector<guint32> histogram(static_cast<guint32*>(data),
                                         static_cast<guint32*>(data) + bytes / sizeof(guint32));
    // write_to_memory() hands its buffer to the caller, so it is freed once copied.
    g_free(data);
    const double total = double(sample.width()) * sample.height();

    const Levels levels(histogram);
    double meanLuma = 0;
    for (size_t v = 0; v < 256; ++v)
        for (size_t b = 0; b < 3; ++b)
            meanLuma += luma[b] * histogram[v * 3 + b] * levels(int(v)) / total;
    // Gamma nudges the mean brightness halfway (in the exponent) towards mid-grey.
    double gamma = 1;
    // The logarithms break down near 0 and 1, so such images keep gamma 1. A mean of 0.4 gives
    // about 0.87, which lifts it to about 0.45.
    if (meanLuma > 0.01 && meanLuma < 0.99)
        gamma = std::clamp(std::sqrt(std::log(0.5) / std::log(meanLuma)), 0.8, 1.25);

    std::vector<unsigned char> table(256);
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] =
            static_cast<unsigned char>(std::lround(255 * std::pow(levels(v), gamma)));
    // The copy matters: the result is computed lazily, after table is gone.
    const VImage lut(
        vips_image_new_from_memory_copy(table.data(), table.size(), 256, 1, 1, VIPS_FORMAT_UCHAR));
    const VImage toned = rgb.maplut(lut);

    // Vibrance: pull dull colours away from their grey, leave grey and saturated ones alone.
    const VImage r = toned[0], g = toned[1], b = toned[2];
    const VImage hi = VImage::bandrank({r, g, b}, VImage::option()->set("index", 2));
    const VImage lo = VImage::bandrank({r, g, b}, VImage::option()->set("index", 0));
    const VImage grey = (r + g + b) / 3;
    // (120, 100, 80) has grey 100 and gain about 1.21, giving about (124.2, 100, 75.8) before the
    // cast. Pure grey has no difference to amplify.
    const VImage gain = 1 + vibrance * (1 - (hi - lo) / 255.0);
    VImage out = ((toned - grey) * gain + grey).cast(VIPS_FORMAT_UCHAR);
    out = out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return alpha ? out.bandjoin(image[3]) : out;
}
