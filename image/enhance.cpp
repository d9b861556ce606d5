#include "enhance.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using vips::VImage;

namespace {

// The thresholds were set on one half of a set of real photos damaged by known amounts in
// linear light, and checked on the other half (bench/enhance.sh).

/// The analysis sample's longer side, in pixels.
constexpr int sampleEdge = 400;
/// Share of the sample below each channel's black point: enough to ignore a few dark specks
/// or JPEG ringing.
constexpr double blackShare = 0.002;
/// Linear black point from which light counts as added on top (haze, glare, a flat look).
constexpr double hazeFrom = 0.025, hazeFull = 0.06;
/// Colour (log chromaticity) of the lifted black up to which it reads as haze rather than as
/// the colour of the darkest thing in the scene.
constexpr double hazeTint = 0.25, hazeTintNone = 0.5;
/// Share of the added light left in: shadows keep their detail, and a black point a little
/// off (JPEG noise) moves them little.
constexpr double hazeKeep = 0.02;
/// Width of the soft toe under the black point, as a share of the black point.
constexpr double toeShare = 0.15;
/// Shares of the sample (in blocks and in single pixels) above the brightest channel value that
/// count as the image's white: a few spots, so a small highlight still counts, but not single
/// specks of noise.
constexpr double peakShare = 0.0004, spotShare = 0.0001;
/// Share of the finer histogram above each channel's brightest value.
constexpr double topShare = 0.0003;
/// The largest gain an under-exposed photo gets.
constexpr double maxGain = 6;
/// The brightest content (linear) under which a photo counts as under-exposed: a scene meant
/// to be dark still has a lamp or a bright sky near white.
constexpr double underFrom = 0.46, underFull = 0.42;
/// Where an under-exposed photo's white is brought.
constexpr double peakTarget = 1.0;
/// The median luminance (linear) that marks over-exposure, and where it is brought back to.
constexpr double overFrom = 0.3, overFull = 0.45, overTarget = 0.3;
/// Share of the sample clipped in some channel from which bright mid-tones count as
/// over-exposure.
constexpr double clipFrom = 0.02, clipFull = 0.06;
/// The most an over-exposed photo is darkened, in stops.
constexpr double overStops = 1.5;
/// An 8-bit value from which a channel counts as clipped.
constexpr int clipped = 250;
/// Distance in sample pixels over which the grey-edge estimate measures edges.
constexpr size_t edgeStep = 2;
/// The brightest share of unclipped pixels that the white patch averages.
constexpr double patchShare = 0.03;
/// Share of pixels the same as their neighbours from which the image is a flat graphic
/// (a screenshot, a diagram): its greys are meant as they are.
constexpr double flatFrom = 0.45, flatFull = 0.6;
/// Share of exactly neutral pixels from which the picture is a graphic or black and white:
/// its light is evidently white.
constexpr double greyFrom = 0.2, greyFull = 0.35;
/// Product of the two shares above from which the picture has a graphic's grey panels.
constexpr double panelsFrom = 0.04, panelsFull = 0.08;
/// Distance in sample pixels between the pixels compared for flatness.
constexpr size_t flatStep = 3;
/// Cast size (distance of the light from white in log chromaticity) that counts, and the
/// size beyond which it is the colour of the scene (grass, a sunset) rather than of the light.
constexpr double castFrom = 0.15, castFull = 0.25, castMax = 0.5, castBeyond = 0.7;
/// The cast left alone: a photo's light is seldom exactly white.
constexpr double castKeep = 0.2;
/// Share of the cast beyond that taken off: a scene's own colour (a storm's blue, evening
/// light) reads like a cast, and leaving some of a real cast costs less than adding one.
constexpr double castShare = 0.6;
/// How far apart the two estimates of the light may lie, as a share of the cast, plus a
/// little for noise.
constexpr double agreeFull = 0.6, agreeNone = 1.0, agreeSlack = 0.05;
/// Where the shoulder starts, as a share of the value the old white reaches.
constexpr double kneeShare = 0.6;

constexpr std::array<double, 3> luma = {0.2126, 0.7152, 0.0722};

using Rgb = std::array<double, 3>;

/// 0 up to `from`, 1 from `full` on (either order), smooth between.
double ramp(double from, double full, double x) {
    if (from == full)
        return x < full ? 0 : 1;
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

double toLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double toEncoded(double x) {
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

double lumaOf(const Rgb& v) {
    return luma[0] * v[0] + luma[1] * v[1] + luma[2] * v[2];
}

/// A small average of the image in linear light, with a note of which pixels clip, and the
/// share of pixels the same as their neighbours: high in flat graphics such as screenshots.
struct Sample {
    int width = 0, height = 0;
    std::vector<Rgb> linear;
    std::vector<bool> clip;
    size_t white = 0; ///< pixels clipped in every channel
    double flat = 0;
    double grey = 0; ///< share of pixels exactly neutral, of those neither clipped nor black
    /// Each channel's brightest values, read finer than the sample, linear: a second pass over
    /// the image, made only when the white matters.
    std::function<Rgb()> top;
};

/// What the correction does to each channel in linear light: the black point is taken off
/// and the rest stretched back to full range, then multiplied by a gain; a shoulder brings
/// the value the old white reaches back to white.
struct Plan {
    Rgb black{0, 0, 0};
    Rgb gain{1, 1, 1};

    [[nodiscard]] double operator()(double v, size_t c) const {
        const double x = toLinear(v);
        // A soft toe under the black point: shadows fade out rather than clip, so a black
        // point a little off (JPEG noise) moves them little.
        const double d = x - black[c], toe = toeShare * black[c];
        double y = (d + std::sqrt(d * d + toe * toe)) / 2 / (1 - black[c]) * gain[c];
        const double top = gain[c];
        const double knee = kneeShare * std::min(top, 1.0);
        if (std::abs(top - 1) > 1e-6 && y > knee) {
            // Slope 1 at the knee, the old white at white.
            const double u = std::min(1.0, (y - knee) / (top - knee));
            const double s = (top - knee) / (1 - knee);
            const double h = s <= 2 ? s * u + (1 - s) * u * u : 1 - std::pow(1 - u, s);
            y = knee + (1 - knee) * h;
        }
        return toEncoded(std::clamp(y, 0.0, 1.0));
    }
};

/// The light's colour as log(red / green), log(blue / green).
std::array<double, 2> chromaticity(const Rgb& light) {
    const double g = std::max(light[1], 1e-6);
    return {std::log(std::max(light[0], 1e-6) / g), std::log(std::max(light[2], 1e-6) / g)};
}

Plan decide(const Sample& s) {
    Plan p;
    const size_t n = s.linear.size();

    // Light added on top lifts every channel's black; what the darkest real content keeps
    // of colour stays.
    Rgb low{};
    for (size_t c = 0; c < 3; ++c) {
        std::vector<float> values(n);
        for (size_t k = 0; k < n; ++k)
            values[k] = float(s.linear[k][c]);
        low[c] = percentile(values, blackShare);
    }
    const double lift = *std::min_element(low.begin(), low.end());
    const auto [lu, lv] = chromaticity(low);
    // A screenshot's grey panels are meant as they are.
    const double haze = ramp(hazeFrom, hazeFull, lift) *
                        ramp(hazeTintNone, hazeTint, std::hypot(lu, lv)) *
                        ramp(flatFull, flatFrom, s.flat);
    for (size_t c = 0; c < 3; ++c)
        p.black[c] = haze * (1 - hazeKeep) * std::min(low[c], 2 * lift);

    const auto level = [&p](double x, size_t c) {
        return std::max(0.0, x - p.black[c]) / (1 - p.black[c]);
    };
    std::vector<Rgb> levelled(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t c = 0; c < 3; ++c)
            levelled[k][c] = level(s.linear[k][c], c);

    // The light, estimated twice: the brightest unclipped pixels (a white patch) and the
    // mean contrast of edges (grey edge). A scene's own colour rarely fools both the same way.
    std::vector<float> lumas;
    for (size_t k = 0; k < n; ++k)
        if (!s.clip[k])
            lumas.push_back(float(lumaOf(levelled[k])));
    const double patchFrom = percentile(lumas, 1 - patchShare);
    Rgb patch{}, edge{};
    size_t patchCount = 0;
    for (size_t k = 0; k < n; ++k)
        // Compared as stored: a patch of one colour (clipped white, darkened) must not fall
        // just under its own percentile.
        if (!s.clip[k] && float(lumaOf(levelled[k])) >= patchFrom) {
            for (size_t c = 0; c < 3; ++c)
                patch[c] += levelled[k][c];
            ++patchCount;
        }
    const auto w = size_t(s.width);
    // Edges two sample pixels long: JPEG's halved colour resolution blurs the shorter ones.
    for (size_t y = 0; y + edgeStep < size_t(s.height); ++y)
        for (size_t x = 0; x + edgeStep < w; ++x) {
            const Rgb& a = levelled[y * w + x];
            const Rgb& right = levelled[y * w + x + edgeStep];
            const Rgb& below = levelled[(y + edgeStep) * w + x];
            for (size_t c = 0; c < 3; ++c)
                edge[c] += std::pow(a[c] - right[c], 2) + std::pow(a[c] - below[c], 2);
        }
    const auto [pu, pw] = chromaticity(patch);
    const auto [eu, ew] = chromaticity(edge);
    // The white patch measures the light; the edges only have to point the same way.
    const double u = pu, v = pw;
    const double size = std::hypot(u, v);
    const double along = (eu * u + ew * v) / std::max(size, 1e-6);
    const double across = std::abs(eu * v - ew * u) / std::max(size, 1e-6);
    const double balance =
        patchCount < 20
            ? 0
            : ramp(castFrom, castFull, size) * ramp(castBeyond, castMax, size) *
                  ramp(agreeNone * size + agreeSlack, agreeFull * size + agreeSlack, across) *
                  ramp(0.2 * size, 0.5 * size, along) * ramp(greyFull, greyFrom, s.grey);
    // Only the part of the cast beyond what a scene's own light often has is taken off.
    const double excess =
        balance * castShare * std::max(0.0, size - castKeep) / std::max(size, 1e-6);
    const Rgb light{std::exp(u), 1, std::exp(v)};
    Rgb wb{std::exp(-excess * u), 1, std::exp(-excess * v)};
    // The light's own brightness is kept.
    const double keep = lumaOf(light) / lumaOf({light[0] * wb[0], light[1], light[2] * wb[2]});
    for (double& g : wb)
        g *= keep;

    // Exposure, judged on the balanced image's luminance.
    std::vector<float> balanced(n);
    for (size_t k = 0; k < n; ++k) {
        balanced[k] =
            float(lumaOf({levelled[k][0] * wb[0], levelled[k][1] * wb[1], levelled[k][2] * wb[2]}));
    }
    const double median = percentile(balanced, 0.5);
    // Whether anything reaches near white is read on single sample pixels: a few stars make a
    // night sky. How far the white is from white is read on means of 2 by 2 sample pixels, the
    // size of a JPEG block: its ringing overshoots single pixels but leaves a block's mean.
    std::vector<float> brightest(n), peaks;
    for (size_t k = 0; k < n; ++k)
        brightest[k] = float(
            std::max({levelled[k][0] * wb[0], levelled[k][1] * wb[1], levelled[k][2] * wb[2]}));
    peaks.reserve(n / 4);
    for (size_t y = 0; y + 1 < size_t(s.height); y += 2)
        for (size_t x = 0; x + 1 < w; x += 2) {
            double top = 0;
            for (size_t c = 0; c < 3; ++c) {
                const double sum = levelled[y * w + x][c] + levelled[y * w + x + 1][c] +
                                   levelled[(y + 1) * w + x][c] + levelled[(y + 1) * w + x + 1][c];
                top = std::max(top, sum / 4 * wb[c]);
            }
            peaks.push_back(float(top));
        }
    const double peak = percentile(brightest, 1 - spotShare);
    // Under-exposure scales all light down, so nothing is left near white; a scene meant to be
    // dark (dusk, a street at night) still has a lamp or a bright sky that is. Gaining the
    // brightest real content back to white undoes a linear under-exposure exactly and keeps a
    // dark scene dark beside its lights. A flat photo has lost its white as well as its black,
    // so it gets both back.
    const double under = std::max(ramp(underFrom, underFull, peak), haze);
    double white = percentile(peaks, 1 - peakShare);
    // Small highlights (a catchlight, a glint on water) vanish in the blocks' means; the
    // finer histogram still holds them.
    if (under > 0 && s.top) {
        const Rgb top = s.top();
        for (size_t c = 0; c < 3; ++c)
            white = std::max(white, level(top[c], c) * wb[c]);
    }
    const double gainUp = std::clamp(peakTarget / std::max(white, 1e-4), 1.0, maxGain);
    // Over-exposure clips: without much of the image at white, bright mid-tones are the scene
    // (a pale texture, snow in shade), not the exposure.
    const double clippedShare =
        double(std::count(s.clip.begin(), s.clip.end(), true)) / double(std::max<size_t>(n, 1));
    // A screenshot's white page is no over-exposure: grey panels in flat areas give it away.
    const double over = ramp(overFrom, overFull, median) * ramp(clipFrom, clipFull, clippedShare) *
                        ramp(panelsFull, panelsFrom, s.grey * s.flat);
    const double down = std::clamp(std::log2(median / overTarget), 0.0, overStops);
    const double exposure = std::pow(gainUp, under) * std::exp2(-down * over);
    for (size_t c = 0; c < 3; ++c)
        p.gain[c] = wb[c] * exposure;

    return p;
}

/// Each channel's value, linear, that only a few of `image`'s blocks of `fine` by `fine`
/// pixels pass: finer than the sample, so a catchlight still counts, yet coarse enough that
/// JPEG's ringing is mostly averaged out. `image` is 8-bit with three bands.
Rgb finerTops(const VImage& image, int fine) {
    if (image.bands() != 3 || image.format() != VIPS_FORMAT_UCHAR)
        return {};
    // One pass that only counts: halving the image with libvips first takes twice as long.
    size_t bytes = 0;
    auto* data = static_cast<unsigned char*>(image.write_to_memory(&bytes));
    const auto w = size_t(image.width()), h = size_t(image.height());
    const auto f = size_t(std::max(1, fine)), area = f * f;
    // Counted by the blocks' sums, not their means: no division per block.
    std::array<std::vector<size_t>, 3> counts;
    for (auto& channel : counts)
        channel.assign(255 * area + 1, 0);
    size_t blocks = 0;
    for (size_t y = 0; y + f <= h; y += f)
        for (size_t x = 0; x + f <= w; x += f, ++blocks)
            for (size_t c = 0; c < 3; ++c) {
                const unsigned char* at = data + (y * w + x) * 3 + c;
                size_t sum = 0;
                if (f == 2) // the usual case, written out
                    sum = at[0] + at[3] + at[w * 3] + at[w * 3 + 3];
                else
                    for (size_t dy = 0; dy < f; ++dy)
                        for (size_t dx = 0; dx < f; ++dx)
                            sum += at[(dy * w + dx) * 3];
                ++counts[c][sum];
            }
    g_free(data);
    const double few = topShare * double(blocks);
    Rgb top{};
    for (size_t c = 0; c < 3; ++c) {
        double above = 0;
        size_t v = 255 * area;
        for (; v > 0; --v) {
            above += double(counts[c][v]);
            if (above > few)
                break;
        }
        top[c] = toLinear(double(v) / double(255 * area));
    }
    return top;
}

VImage identity() {
    return VImage::identity(VImage::option()->set("bands", 3));
}

} // namespace

VImage enhancement(const VImage& image) {
    const VImage rgb =
        image.bands() > 3 ? image.extract_band(0, VImage::option()->set("n", 3)) : image;
    const int step =
        std::max(1, (std::max(rgb.width(), rgb.height()) + sampleEdge - 1) / sampleEdge);
    // Averages, so JPEG noise and ringing weigh little.
    const VImage small = step > 1 ? rgb.shrink(step, step) : rgb;
    size_t bytes = 0;
    auto* data = static_cast<unsigned char*>(small.write_to_memory(&bytes));
    std::array<double, 256> linear{};
    for (size_t v = 0; v < 256; ++v)
        linear[v] = toLinear(double(v) / 255);
    Sample s;
    s.top = [&rgb, step] { return finerTops(rgb, step / 2); };
    s.width = small.width();
    s.height = small.height();
    s.linear.reserve(bytes / 3);
    s.clip.reserve(bytes / 3);
    double darkest = 255, lightest = 0;
    for (size_t i = 0; i + 2 < bytes; i += 3) {
        const Rgb encoded{double(data[i]), double(data[i + 1]), double(data[i + 2])};
        darkest = std::min(darkest, lumaOf(encoded));
        lightest = std::max(lightest, lumaOf(encoded));
        s.linear.push_back({linear[data[i]], linear[data[i + 1]], linear[data[i + 2]]});
        s.clip.push_back(std::max({data[i], data[i + 1], data[i + 2]}) >= clipped);
        s.white += std::min({data[i], data[i + 1], data[i + 2]}) >= clipped;
    }
    // A flat graphic (a screenshot, a diagram) has large areas of one exact colour. Pixels are
    // compared some way apart: JPEG's 8 by 8 blocks make neighbours alike in photos too.
    // Clipped whites and crushed blacks are flat in a photo as well, so they are left out.
    size_t same = 0, counted = 0, grey = 0;
    const auto w = size_t(s.width) * 3;
    const size_t right = flatStep * 3, below = flatStep * w;
    for (size_t i = 0; i + below + right + 2 < bytes; i += 3) {
        const int hi = std::max({data[i], data[i + 1], data[i + 2]});
        const int lo = std::min({data[i], data[i + 1], data[i + 2]});
        if (lo >= clipped || hi < 8)
            continue;
        ++counted;
        grey += hi == lo;
        same += std::memcmp(data + i, data + i + right, 3) == 0 &&
                std::memcmp(data + i, data + i + below, 3) == 0;
    }
    s.flat = double(same) / double(std::max<size_t>(1, counted));
    s.grey = double(grey) / double(std::max<size_t>(1, counted));
    g_free(data);
    // A uniform colour is no photo to correct, and any curve would move its hue.
    if (lightest - darkest < 8)
        return identity();

    const Plan plan = decide(s);
    std::vector<unsigned char> lut(256 * 3);
    for (size_t v = 0; v < 256; ++v)
        for (size_t c = 0; c < 3; ++c)
            lut[v * 3 + c] =
                static_cast<unsigned char>(std::lround(255 * plan(double(v) / 255, c)));
    // A copy: an image made on memory in place would outlive the vector.
    VipsImage* table =
        vips_image_new_from_memory_copy(lut.data(), lut.size(), 256, 1, 3, VIPS_FORMAT_UCHAR);
    if (!table)
        throw vips::VError();
    return VImage(table);
}

VImage enhanced(const VImage& image) {
    const VImage rgb =
        image.bands() > 3 ? image.extract_band(0, VImage::option()->set("n", 3)) : image;
    VImage out = rgb.maplut(enhancement(rgb));
    if (image.bands() > 3)
        out = out.bandjoin(image.extract_band(3, VImage::option()->set("n", image.bands() - 3)));
    return out.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}
