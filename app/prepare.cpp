/*
 * Runs one image preparation from command-line arguments. parse() collects the options in a Job
 * and leaves unset what no option named; runPrepare() fills the gaps from freshEdits(), hands the
 * result to process() and prints the new file's path. The parsing helpers throw Error at the first
 * bad value, before any image work starts. runPrepare() turns exceptions into a line on stderr and
 * status 1, so stdout gets a path only after process() has returned.
 */
#include "prepare.h"

#include "error.h"
#include "files.h"
#include "freshedits.h"
#include "locations.h"
#include "mark.h"
#include "pipeline.h"
#include "services.h"

#include <QFileInfo>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Job {
    QString source;
    std::optional<QRectF> crop;
    // Unset differs from false: --no-enhance stores false, which overrides the default, while no
    // option at all leaves the default in force. The same holds for `jpeg`.
    std::optional<bool> enhance;
    std::optional<int> maxEdge;
    std::optional<bool> jpeg;
    int turns = 0;
    QList<Mark> marks;
    std::optional<QString> to;
};

// Bounds far beyond any image (the largest has sides of at most a few hundred million
// pixels): past them a value is a typo or an attack, and would only overflow further on.
constexpr double maxFraction = 1000;
constexpr double maxPixels = 1e9;

/// `count` comma-separated finite numbers of at most `limit` in size; with `rest`, what
/// follows the last comma after them is returned there (a text may hold commas itself).
QList<double> numbers(const QString& option, const QString& value, int count, double limit,
                      QString* rest = nullptr) {
    // Empty pieces are kept, so "1,,3" fails as a bad number instead of shifting the later values.
    const QStringList parts = value.split(u',');
    // With `rest` one more piece is required, though it may be empty: "10,20,30," is accepted with
    // an empty text.
    if (parts.size() < count + (rest ? 1 : 0) || (!rest && parts.size() > count))
        throw Error(option + u" needs "_s + QString::number(count) + u" comma-separated numbers"_s +
                    (rest ? u" and a text."_s : u"."_s));
    QList<double> result;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw Error(option + u": “"_s + parts[i] + u"” is not a number."_s);
        // Only the magnitude is limited; negative numbers pass.
        if (std::abs(v) > limit)
            throw Error(option + u": “"_s + parts[i] + u"” is far beyond any image."_s);
        result.append(v);
    }
    // Puts back the commas that the split took out: for "10,20,30,a, b" and a count of 3, the
    // pieces "a" and " b" become "a, b" again, untrimmed.
    if (rest)
        *rest = parts.mid(count).join(u',');
    return result;
}

int integer(const QString& option, const QString& value) {
    bool ok = false;
    // Also fails for a number outside the range of int, with the same message.
    const int v = value.toInt(&ok);
    if (!ok)
        throw Error(option + u": “"_s + value + u"” is not a whole number."_s);
    return v;
}

double positive(const QString& option, double v) {
    if (v <= 0)
        throw Error(option + u": the line width or font size must be above 0."_s);
    return v;
}

// Options and the source may come in any order. A repeated option replaces its earlier value,
// except --oval and --text, whose marks add up in the order given.
Job parse(const QStringList& args) {
    Job job;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                throw Error(arg + u" needs a value."_s);
            // Moves the loop past the value, so it is never read as an option itself, even if it
            // starts with "--". `arg` stays bound to the option's own element, which keeps its
            // name right in later messages.
            return args[++i];
        };
        if (arg == u"--crop"_s) {
            const QList<double> v = numbers(arg, value(), 4, maxFraction);
            job.crop = QRectF(v[0], v[1], v[2], v[3]);
        } else if (arg == u"--turns"_s) {
            job.turns = integer(arg, value());
        } else if (arg == u"--enhance"_s || arg == u"--no-enhance"_s) {
            job.enhance = arg == u"--enhance"_s;
        } else if (arg == u"--max-edge"_s) {
            job.maxEdge = integer(arg, value());
        } else if (arg == u"--jpeg"_s || arg == u"--png"_s) {
            job.jpeg = arg == u"--jpeg"_s;
        } else if (arg == u"--oval"_s) {
            const QList<double> v = numbers(arg, value(), 5, maxPixels);
            job.marks.append(
                Mark(std::nullopt, QRectF(v[0], v[1], v[2], v[3]), positive(arg, v[4])));
        } else if (arg == u"--text"_s) {
            QString text;
            const QList<double> v = numbers(arg, value(), 3, maxPixels, &text);
            // A text gives only its position, so the rectangle has no size; the third number takes
            // the place of an oval's line width.
            job.marks.append(Mark(text, QRectF(v[0], v[1], 0, 0), positive(arg, v[2])));
        } else if (arg == u"--to"_s) {
            job.to = value();
        } else if (arg.startsWith(u"--"_s)) {
            // Tested before the source, so a file whose name starts with "--" has to be given as
            // "./--name".
            throw Error(u"Unknown option “"_s + arg + u"”."_s);
        } else if (job.source.isEmpty()) {
            job.source = arg;
        } else {
            throw Error(u"Only one source image can be prepared at a time."_s);
        }
    }
    if (job.source.isEmpty())
        throw Error(u"Usage: larkspindle --prepare SOURCE [--crop X,Y,W,H] [--turns N] "
                    "[--enhance|--no-enhance] [--max-edge N] [--jpeg|--png] "
                    "[--oval X,Y,W,H,LINE] [--text X,Y,SIZE,TEXT] [--to DIR]"_s);
    return job;
}

} // namespace

int runPrepare(const QStringList& args) {
    QTextStream err(stderr);
    try {
        const Job job = parse(args);
        // Unset options take what a freshly loaded image gets.
        const Edits fresh = freshEdits(job.source);
        // value_or() looks at whether a value is set, not at what it is: --max-edge 0 stays 0 and
        // does not fall back to the default. Crop, turns and marks have no such default and go in
        // as parsed.
        const Edits edits{{job.crop, job.turns, job.marks},
                          {job.enhance.value_or(fresh.enhance), job.maxEdge.value_or(fresh.maxEdge),
                           job.jpeg.value_or(fresh.jpeg)}};
        const QString path =
            process(job.source, edits, job.to.value_or(outDir()), SystemClock().now());
        // The bytes the system knows the file by, also where a name is not UTF-8.
        std::fputs((files::toNative(path) + '\n').constData(), stdout);
        std::fflush(stdout);
        return 0;
    } catch (const Error& e) {
        err << u"larkspindle: "_s << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        // Keeps only the first line of the message, so that a failure prints one line.
        err << u"larkspindle: "_s << QString::fromUtf8(e.what()).section(u'\n', 0, 0) << Qt::endl;
        return 1;
    }
}
