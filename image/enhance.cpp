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
        while (lo < 255 && below + counts[lo] <= clipFraction * total)
            below += counts[lo++];
        double above = 0;
        size_t hi = 255;
        while (hi > 0 && above + counts[hi] <= clipFraction * total)
            above += counts[hi--];
        low = std::min(double(lo), maxLow);
        high = std::max(double(hi), minHigh);
    }

    [[nodiscard]] double operator()(int v) const {
        return std::clamp((v - low) / (high - low), 0.0, 1.0);
    }
};

} // namespace

VImage enhanced(const VImage& image) {
    // Plain passes over the bytes: through libvips (a resized sample for the analysis, band
    // arithmetic in float for the vibrance) this took 60 ms on a 1600-pixel image.
    size_t bytes = 0;
    auto* pixels = static_cast<unsigned char*>(image.write_to_memory(&bytes));
    const size_t bands = size_t(image.bands());

    std::vector<guint32> histogram(256 * 3);
    for (size_t i = 0; i + 2 < bytes; i += bands)
        for (size_t b = 0; b < 3; ++b)
            ++histogram[size_t(pixels[i + b]) * 3 + b];
    const double total = double(bytes / bands);

    const Levels levels(histogram);
    double meanLuma = 0;
    for (size_t v = 0; v < 256; ++v)
        for (size_t b = 0; b < 3; ++b)
            meanLuma += luma[b] * histogram[v * 3 + b] * levels(int(v)) / total;
    // Gamma nudges the mean brightness halfway (in the exponent) towards mid-grey.
    double gamma = 1;
    if (meanLuma > 0.01 && meanLuma < 0.99)
        gamma = std::clamp(std::sqrt(std::log(0.5) / std::log(meanLuma)), 0.8, 1.25);
    std::array<float, 256> tone{};
    for (int v = 0; v < 256; ++v)
        tone[size_t(v)] = float(255 * std::pow(levels(v), gamma));

    for (size_t i = 0; i + 2 < bytes; i += bands) {
        const float r = tone[pixels[i]], g = tone[pixels[i + 1]], b = tone[pixels[i + 2]];
        const float grey = (r + g + b) / 3;
        // Vibrance: dull colours move away from their own grey; grey and vivid ones stay.
        const float gain =
            1 + float(vibrance) * (1 - (std::max({r, g, b}) - std::min({r, g, b})) / 255);
        const auto out = [&](float c) {
            return static_cast<unsigned char>(
                std::clamp(grey + (c - grey) * gain + 0.5f, 0.0f, 255.0f));
        };
        pixels[i] = out(r);
        pixels[i + 1] = out(g);
        pixels[i + 2] = out(b);
    }
    return VImage::new_from_memory_steal(pixels, bytes, image.width(), image.height(),
                                         image.bands(), VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}
