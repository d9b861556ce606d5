// Helper of bench/enhance.sh.
//   bench_enhance damage ORIGINAL.png DIR N   writes DIR/<damage>.png (and the JPEG mix) for
//                                             photo number N, each damage made in linear light
//                                             with a strength that varies with N
//   bench_enhance lut IMAGE                   prints every 15th entry of the table for IMAGE
//   bench_enhance time IMAGE                  times the decision and the whole correction
//   bench_enhance score LIST                  corrects every damaged photo in-process and prints
//                                             mean CIE76 ΔE to the original beside ImageMagick's
//                                             files, one table per set, then the checks on good
//                                             photos, UI screenshots, uniform colours, JPEG
//                                             against PNG, and the time of one correction
// LIST lines: "SET KIND NAME DIR" with SET "tuned", "held-out" or "ui".
#include "engine.h"
#include "enhance.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using vips::VImage;

namespace {

using Rgb = std::vector<double>;

// One way of spoiling a photo. The defaults change nothing, so an entry sets just what it spoils.
// damages() fills the fields by position, so a new field belongs at the end or every list there
// must be adapted.
struct Damage {
    std::string name;
    double stops = 0;    // exposure change
    double haze = 0;     // share of light added on top
    Rgb cast{1, 1, 1};   // gains of the light's colour
    double contrast = 1; // linear contrast around 18 % grey
    bool jpeg = false;   // saved as JPEG quality 60
};

/// Photo number `n`'s strength in 0..1, spread over the set without a pattern in kind.
double strength(int n, int salt) {
    // 7 shares no factor with 11, so any eleven photos in a row get each of 0, 0.1 … 1 once for a
    // given salt. With salt 1, photo 1 gives 10 % 11 = 10, so 1.0, and photo 2 gives 17 % 11 = 6,
    // so 0.6.
    return double((n * 7 + salt * 3) % 11) / 10;
}

// Scales the strength of a cast without changing its kind: exponent 0 gives no cast, 1 the gains
// as listed. A gain of 0.6 becomes about 0.70 at exponent 0.7 and about 0.51 at 1.3, while a gain
// of 1 stays put.
Rgb power(const Rgb& gains, double e) {
    Rgb out;
    for (double g : gains)
        out.push_back(std::pow(g, e));
    return out;
}

// The damages of photo `n`, in the order the tables print them. Names and JPEG flags are the same
// for every `n`, and only strengths vary; score() relies on this to find the files. The names also
// serve as file names.
std::vector<Damage> damages(int n) {
    const auto t = [n](int salt) { return strength(n, salt); };
    const Rgb warm{1.0, 0.84, 0.6}, green{0.84, 1.0, 0.8}, cool{0.8, 0.93, 1.15},
        magenta{1.0, 0.82, 0.97};
    // Between -1.3 and -2.1 stops, a gain of about 0.41 down to 0.23. It is shared by the three
    // dark entries, so one photo is equally dark in each.
    const double under = -(1.3 + 0.8 * t(1));
    std::vector<Damage> all;
    all.push_back({"under", under});
    all.push_back({"over", 0.8 + 0.6 * t(2)});
    all.push_back({"haze", 0, 0.15 + 0.2 * t(3), {0.93, 0.97, 1.0}});
    all.push_back({"warm", 0, 0, power(warm, 0.7 + 0.6 * t(4))});
    all.push_back({"green", 0, 0, power(green, 0.7 + 0.6 * t(5))});
    all.push_back({"cool", 0, 0, power(cool, 0.7 + 0.6 * t(6))});
    all.push_back({"magenta", 0, 0, power(magenta, 0.7 + 0.6 * t(7))});
    all.push_back({"flat", 0, 0, {1, 1, 1}, 0.4 + 0.25 * t(8)});
    all.push_back({"dark+warm", under, 0, power(warm, 0.7 + 0.6 * t(4))});
    all.push_back({"haze+cool", 0, 0.15 + 0.2 * t(3), power(cool, 0.7 + 0.6 * t(6))});
    // Must keep the strengths of "dark+warm": score() compares the corrections chosen for these
    // two, and they may differ by nothing but the JPEG step.
    all.push_back({"dark+warm-q60", under, 0, power(warm, 0.7 + 0.6 * t(4)), 1, true});
    return all;
}

// scRGB holds linear light as floating point with white at 1, so gains and offsets act on it as
// they would on real light.
VImage linear(const VImage& srgb) {
    return srgb.colourspace(VIPS_INTERPRETATION_scRGB);
}

// Rounds to 8 bits as well, so a damaged photo loses tones for good, as a saved one does.
VImage encoded(const VImage& linear) {
    return linear.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
}

// The steps run in the order light meets a camera: exposure and colour of the light, contrast,
// haze, clipping, then encoding. Clipping comes last because haze can lift a value and exposure
// can push it past white.
VImage damaged(const VImage& original, const Damage& d) {
    VImage x = linear(original);
    x = x.linear({std::exp2(d.stops) * d.cast[0], std::exp2(d.stops) * d.cast[1],
                  std::exp2(d.stops) * d.cast[2]},
                 {0, 0, 0});
    // Keeps 0.18 where it is and pulls other values towards it. At contrast 0.4 black rises to
    // 0.108 and white falls to 0.508; at 1 the line changes nothing.
    x = x.linear(d.contrast, 0.18 * (1 - d.contrast));
    // Mixes in a slightly bluish white. With haze 0.2 black becomes 0.186, 0.194, 0.2, so the
    // shadows take on the tint most.
    if (d.haze > 0)
        x = x.linear({1 - d.haze, 1 - d.haze, 1 - d.haze},
                     {d.haze * 0.93, d.haze * 0.97, d.haze * 1.0});
    // The sensor clips each channel.
    x = (x < 0).ifthenelse(0, (x > 1).ifthenelse(1, x));
    // The tag tells the conversion in encoded() that these values are still linear light.
    return encoded(x.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_scRGB)));
}

// Loads the first three bands, so an alpha band does not enter the comparisons. Originals, damaged
// photos and ImageMagick's results all come through here and so get the same reduction in quick
// mode.
VImage load(const std::string& path) {
    const auto decoded = [&path] {
        return decodeUpright(QString::fromStdString(path))
            .extract_band(0, VImage::option()->set("n", 3));
    };
    // QUICK=1 scores quarter-size copies kept beside the files: a rough figure in a fraction of
    // the time, for trying changes.
    static const bool quick = std::getenv("QUICK") != nullptr;
    // Only the presence of the variable counts, so QUICK=0 turns it on too. It is read once per
    // process.
    if (!quick)
        return decoded();
    // The suffix follows the whole file name, extension included, so a PNG and a JPEG of the same
    // name get separate copies. Later runs reuse the copy.
    const std::string copy = path + ".quarter.png";
    if (QFile::exists(QString::fromStdString(copy)))
        return VImage::new_from_file(copy.c_str());
    // The pixels are used twice, for the file and for the caller. Holding them in memory keeps
    // libvips, which computes on demand, from decoding and shrinking again.
    const VImage small = decoded().shrink(4, 4).cast(VIPS_FORMAT_UCHAR).copy_memory();
    small.pngsave(copy.c_str(), VImage::option()->set("compression", 1));
    return small;
}

// The mean colour distance over all pixels, taken in Lab, so 0 means identical images.
double deltaE(const VImage& a, const VImage& b) {
    return a.colourspace(VIPS_INTERPRETATION_LAB)
        .dE76(b.colourspace(VIPS_INTERPRETATION_LAB))
        .avg();
}

// The distance of the single worst pixel, which shows a strong change in a small area that the
// mean would hide.
double deltaEMax(const VImage& a, const VImage& b) {
    return a.colourspace(VIPS_INTERPRETATION_LAB)
        .dE76(b.colourspace(VIPS_INTERPRETATION_LAB))
        .max();
}

int damage(const std::string& original, const std::string& dir, int n) {
    const VImage image = load(original);
    for (const Damage& d : damages(n)) {
        const VImage out = damaged(image, d);
        // The JPEG is made from the damaged pixels themselves, so it carries one round of lossy
        // coding and no more.
        if (d.jpeg)
            out.jpegsave((dir + "/" + d.name + ".jpg").c_str(),
                         VImage::option()->set("Q", 60)->set("strip", true));
        else
            out.pngsave((dir + "/" + d.name + ".png").c_str(),
                        VImage::option()->set("strip", true)->set("compression", 1));
    }
    return 0;
}

// Sums of ΔE for one damage, with the number of photos in them; table() divides to get the means.
struct Row {
    double none = 0, autoLevel = 0, normalize = 0, ours = 0;
    int n = 0;
    // Counts `r` as one photo and ignores its own `n`, so it takes single measurements, not sums.
    void add(const Row& r) {
        none += r.none, autoLevel += r.autoLevel, normalize += r.normalize, ours += r.ours;
        ++n;
    }
};

// `order` sets the order of the rows, since the map alone would sort them by name.
void table(const std::string& title, const std::map<std::string, Row>& rows,
           const std::vector<std::string>& order) {
    std::printf("\n%s: mean CIE76 ΔE to the original (lower is better)\n", title.c_str());
    std::printf("| %-14s | %5s | %11s | %11s | %10s | %6s |\n", "damage", "photos", "uncorrected",
                "-auto-level", "-normalize", "ours");
    std::printf("|---|---|---|---|---|---|\n");
    Row all;
    for (const std::string& name : order) {
        const auto it = rows.find(name);
        // A damage without photos in this set gets no row, so the divisions below have a count of
        // at least 1.
        if (it == rows.end())
            continue;
        const Row& r = it->second;
        // Ours must beat the better of ImageMagick's two results; a tie is marked ✗ as well.
        const double best = std::min(r.autoLevel, r.normalize);
        std::printf("| %-14s | %5d | %11.2f | %11.2f | %10.2f | %6.2f%s |\n", name.c_str(), r.n,
                    r.none / r.n, r.autoLevel / r.n, r.normalize / r.n, r.ours / r.n,
                    r.ours < best ? "" : " ✗");
        // Adds sums, not means, so each damaged photo weighs the same in the overall row. Its
        // count is of damaged photos: ten photos with eleven damages each give 110.
        all.none += r.none, all.autoLevel += r.autoLevel, all.normalize += r.normalize,
            all.ours += r.ours, all.n += r.n;
    }
    const double best = std::min(all.autoLevel, all.normalize);
    std::printf("| %-14s | %5d | %11.2f | %11.2f | %10.2f | %6.2f%s |\n", "overall", all.n,
                all.none / all.n, all.autoLevel / all.n, all.normalize / all.n, all.ours / all.n,
                all.ours < best ? "" : " ✗");
}

/// `image` with the correction `table` maps it by.
VImage applied(const VImage& image, const VImage& lut) {
    // The tag makes the conversion to Lab in deltaE() read the result as sRGB.
    return image.maplut(lut).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Goes through the list once, measuring each original and its damaged versions, and prints the
// summaries afterwards. A file that fails to load throws and ends the run in main().
int score(const std::string& list) {
    std::ifstream in(list);
    std::string line;
    // Keyed by set, then by damage name.
    std::map<std::string, std::map<std::string, Row>> sets;
    std::vector<std::string> order;
    std::vector<double> times, cpu;
    struct Good {
        std::string set, name;
        double mean, max;
    };
    std::vector<Good> good;
    std::vector<std::pair<std::string, double>> agreement;
    const bool verbose = std::getenv("VERBOSE") != nullptr;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string set, kind, name, dir;
        // Fields are split at white space, so neither names nor folders may contain any. A line
        // with fewer than four fields leaves `dir` empty and is skipped.
        fields >> set >> kind >> name >> dir;
        if (dir.empty())
            continue;
        // In memory, so the time is the correction's and not the file's decoding.
        const VImage original = load(dir + "/original.png").copy_memory();
        // The time of one correction at the output size, the pixels computed.
        const auto start = std::chrono::steady_clock::now();
        // std::clock() adds up the time of all threads, so this figure can exceed the wall time.
        const std::clock_t cpuStart = std::clock();
        const VImage same = enhanced(original);
        cpu.push_back(double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // A good photo should come back almost unchanged, so here the distance measures harm done.
        // It is computed after the clocks are read and does not count towards the time.
        good.push_back({set, kind + "/" + name, deltaE(original, same), deltaEMax(original, same)});
        if (verbose)
            std::printf("%-8s %-10s %-28s good      %6.2f (max %5.1f)\n", set.c_str(), kind.c_str(),
                        name.c_str(), good.back().mean, good.back().max);
        // Screenshots serve the check on good images alone; no damaged versions of them are read.
        if (set == "ui")
            continue;
        int n = 0;
        // Photo number 0 will do for every photo, because only names and JPEG flags are used; the
        // strengths are already in the files.
        for (const Damage& d : damages(0)) {
            ++n;
            if (std::find(order.begin(), order.end(), d.name) == order.end())
                order.push_back(d.name);
            const std::string base = dir + "/" + d.name;
            const VImage bad = load(base + (d.jpeg ? ".jpg" : ".png"));
            Row r;
            // All four figures are distances to the same original, this one being what doing
            // nothing costs.
            r.none = deltaE(original, bad);
            r.autoLevel = deltaE(original, load(base + "-auto.png"));
            r.normalize = deltaE(original, load(base + "-normalize.png"));
            r.ours = deltaE(original, enhanced(bad));
            sets[set][d.name].add(r);
            if (verbose)
                std::printf("%-8s %-10s %-28s %-13s %6.2f %6.2f %6.2f %6.2f\n", set.c_str(),
                            kind.c_str(), name.c_str(), d.name.c_str(), r.none, r.autoLevel,
                            r.normalize, r.ours);
            if (d.jpeg) {
                // The same damage as PNG and as JPEG: decided on each, applied to the PNG.
                const VImage png = load(dir + "/dark+warm.png");
                // Both tables are applied to the same PNG, so JPEG artefacts in the pixels do not
                // count, only their effect on the decision. 0 means both files led to the same
                // correction.
                agreement.emplace_back(set + " " + name, deltaE(applied(png, enhancement(png)),
                                                                applied(png, enhancement(bad))));
            }
        }
        (void)n;
    }
    table("Tuned set", sets["tuned"], order);
    table("Held-out set", sets["held-out"], order);

    std::printf("\nGood photos and screenshots, corrected untouched: mean ΔE of the change\n");
    for (const std::string set : {"tuned", "held-out", "ui"}) {
        double sum = 0, largest = 0, worst = 0;
        int count = 0;
        std::string at;
        for (const Good& g : good)
            if (g.set == set) {
                // Each image counts once, whatever its size.
                sum += g.mean, ++count;
                worst = std::max(worst, g.max);
                // With >= a name is recorded even if every change is 0; among equals the last one
                // is named.
                if (g.mean >= largest)
                    largest = g.mean, at = g.name;
            }
        // A set without images prints nothing, which also avoids dividing by zero.
        if (count)
            std::printf("  %-9s %2d images: mean %.2f, largest %.2f (%s), largest pixel %.1f\n",
                        set.c_str(), count, sum / count, largest, at.c_str(), worst);
    }
    double worstAgreement = 0;
    std::string worstAt;
    int over1 = 0;
    for (const auto& [name, d] : agreement) {
        over1 += d > 1;
        if (d >= worstAgreement)
            worstAgreement = d, worstAt = name;
    }
    std::printf("JPEG q60 against PNG of the same damaged photo (decided on each, applied to the "
                "PNG): largest ΔE %.2f (%s), %d of %zu above 1\n",
                worstAgreement, worstAt.c_str(), over1, agreement.size());

    // Sorted separately, so the two medians may come from different photos. With an even count the
    // upper middle is taken: of ten, the sixth smallest.
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("one correction at the output size (up to 1600 px), %zu images: wall median %.1f "
                "ms, largest %.1f ms; processor time (all threads) median %.1f ms, largest %.1f "
                "ms\n",
                times.size(), times[times.size() / 2], times.back(), cpu[cpu.size() / 2],
                cpu.back());

    // A single colour gives the correction no range of tones to judge by. The figures are printed
    // without labels, in the order of this list.
    std::printf("uniform colours (ΔE of the change):");
    for (const auto& c : std::vector<std::vector<double>>{{0, 0, 255},
                                                          {255, 0, 0},
                                                          {128, 128, 128},
                                                          {230, 120, 20},
                                                          {20, 70, 80},
                                                          {245, 245, 245}}) {
        // The sum is floating point; the cast and the tag make it an 8-bit sRGB image like a
        // decoded photo.
        const VImage flat =
            (VImage::black(64, 48, VImage::option()->set("bands", 3)) + c)
                .cast(VIPS_FORMAT_UCHAR)
                .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        std::printf(" %.2f", deltaE(flat, enhanced(flat)));
    }
    std::printf("\n");
    return 0;
}

} // namespace

// Exits with 0 when done, 1 when an exception stopped the work, and 2 after the usage line, for an
// unknown mode or a wrong number of arguments.
int main(int argc, char** argv) {
    initEngine();
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "damage" && argc == 5)
            return damage(argv[2], argv[3], std::atoi(argv[4]));
        if (mode == "lut" && argc == 3) {
            const VImage t = enhancement(load(argv[2]));
            // 255 is 17 × 15, so the 18 printed entries include both ends of the table.
            for (int v = 0; v < 256; v += 15)
                std::printf("%d: %g %g %g\n", v, t.getpoint(v, 0)[0], t.getpoint(v, 0)[1],
                            t.getpoint(v, 0)[2]);
            return 0;
        }
        if (mode == "time" && argc == 3) {
            // Decoded up front, so the runs below time the correction alone.
            const VImage image = load(argv[2]).copy_memory();
            for (int k = 0; k < 5; ++k) {
                auto t0 = std::chrono::steady_clock::now();
                const VImage lut = enhancement(image);
                auto t1 = std::chrono::steady_clock::now();
                // enhanced() gets the image and not the table from above, so the second figure
                // stands on its own rather than adding to the first.
                const VImage out = enhanced(image);
                auto t2 = std::chrono::steady_clock::now();
                std::printf("decide %.1f ms, whole %.1f ms\n",
                            std::chrono::duration<double, std::milli>(t1 - t0).count(),
                            std::chrono::duration<double, std::milli>(t2 - t1).count());
            }
            return 0;
        }
        if (mode == "score" && argc == 3)
            return score(argv[2]);
    } catch (const std::exception& e) {
        // Errors from libvips arrive here too, since its C++ exception derives from
        // std::exception.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_enhance damage ORIGINAL DIR N | score LIST\n");
    return 2;
}
