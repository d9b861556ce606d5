#include "enhance.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using vips::VImage;

namespace {

// A channel is stretched at most from [48, 207] to [0, 255]: enough to lift a flat photo,
// and a uniform channel maps by the same curve as its neighbours.
constexpr double maxLow = 48;
constexpr double minHigh = 207;
constexpr double clipFraction = 0.005;
constexpr double vibrance = 0.25;
constexpr std::array<double, 3> luma = {0.2126, 0.7152, 0.0722};

struct Levels {
    double low = 0;
    double high = 255;
    double mean = 0.5; ///< mean of the channel after levels, 0..1
};

Levels levelsOf(const std::vector<guint32>& histogram, int band, double total) {
    auto count = [&](int v) { return double(histogram[size_t(v) * 3 + size_t(band)]); };
    double below = 0;
    int low = 0;
    while (low < 255 && below + count(low) <= clipFraction * total)
        below += count(low++);
    double above = 0;
    int high = 255;
    while (high > 0 && above + count(high) <= clipFraction * total)
        above += count(high--);

    Levels levels;
    levels.low = std::min<double>(low, maxLow);
    levels.high = std::max<double>(high, minHigh);
    double sum = 0;
    for (int v = 0; v < 256; ++v)
        sum += count(v) * std::clamp((v - levels.low) / (levels.high - levels.low), 0.0, 1.0);
    levels.mean = sum / total;
    return levels;
}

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
    g_free(data);
    const double total = double(sample.width()) * sample.height();

    std::array<Levels, 3> levels;
    double meanLuma = 0;
    for (int b = 0; b < 3; ++b) {
        levels[size_t(b)] = levelsOf(histogram, b, total);
        meanLuma += luma[size_t(b)] * levels[size_t(b)].mean;
    }
    // Gamma nudges the mean brightness halfway (in the exponent) towards mid-grey.
    double gamma = 1;
    if (meanLuma > 0.01 && meanLuma < 0.99)
        gamma = std::clamp(std::sqrt(std::log(0.5) / std::log(meanLuma)), 0.8, 1.25);

    std::vector<unsigned char> table(256 * 3);
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 3; ++b) {
            const Levels& l = levels[size_t(b)];
            const double x = std::clamp((v - l.low) / (l.high - l.low), 0.0, 1.0);
            table[size_t(v) * 3 + size_t(b)] =
                static_cast<unsigned char>(std::lround(255 * std::pow(x, gamma)));
        }
    const VImage lut(
        vips_image_new_from_memory_copy(table.data(), table.size(), 256, 1, 3, VIPS_FORMAT_UCHAR));
    const VImage toned = rgb.maplut(lut);

    // Vibrance: pull dull colours away from their grey, leave grey and saturated ones alone.
    const VImage r = toned[0], g = toned[1], b = toned[2];
    const VImage hi = VImage::bandrank({r, g, b}, VImage::option()->set("index", 2));
    const VImage lo = VImage::bandrank({r, g, b}, VImage::option()->set("index", 0));
    const VImage grey = (r + g + b) / 3;
    const VImage gain = 1 + vibrance * (1 - (hi - lo) / 255.0);
    VImage out = ((toned - grey) * gain + grey).cast(VIPS_FORMAT_UCHAR);
    out = out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    return alpha ? out.bandjoin(image[3]) : out;
}
