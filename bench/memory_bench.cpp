// Resident memory over a long session of picking with kept edits, in the real main window: the
// listed images are picked round-robin, and each visit crops a little further into the crop
// kept from the last visit and adds an oval, then waits as a user would while the preview and
// the drag-out file are made. Every 30 s one line: minutes, visits, resident memory, and what
// the allocator holds in use (live data) and in all (live data plus the free memory it keeps).
// At the end the slope of resident memory over the second half, in MB per minute.
// Usage: bench_memory MINUTES FILE...; the files must be listed images (bench/memory.sh puts
// them into a temporary screenshots folder).

#include "engine.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <malloc.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Turns the event loop for `ms` milliseconds, sleeping while there is nothing to do.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// A line of /proc/self/status, in MB.
double statusMb(const QByteArray& key) {
    QFile file(u"/proc/self/status"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct Point {
    double minutes;
    double rss;
};

/// The least-squares slope of resident memory over time, in MB per minute.
double slope(const std::vector<Point>& points) {
    const double n = double(points.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Point& p : points) {
        sx += p.minutes;
        sy += p.rss;
        sxx += p.minutes * p.minutes;
        sxy += p.minutes * p.rss;
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

} // namespace

int main(int argc, char** argv) {
    initEngine();
    loadHeifModule();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const double minutes = args.value(1).toDouble();
    const QStringList files = args.mid(2);

    Model model(Services::system());
    PreferenceStore prefs;
    MainWindow window(&model, &prefs);
    window.show();
    idle(1500);

    QTextStream out(stdout);
    out << u"minutes  visits  rss_mb  in_use_mb  allocator_mb"_s << Qt::endl;
    std::vector<Point> points;
    QElapsedTimer wall;
    wall.start();
    qint64 nextReport = 0;
    int visits = 0;
    double peak = 0;
    const auto report = [&] {
        const double at = double(wall.elapsed()) / 60000.0;
        const double rss = statusMb("VmRSS");
        const struct mallinfo2 info = mallinfo2();
        peak = std::max(peak, statusMb("VmHWM"));
        points.push_back({at, rss});
        out << u"%1  %2  %3  %4  %5"_s.arg(at, 7, 'f', 1)
                   .arg(visits, 6)
                   .arg(rss, 6, 'f', 0)
                   .arg(double(info.uordblks + info.hblkhd) / 1048576.0, 9, 'f', 0)
                   .arg(double(info.arena + info.hblkhd) / 1048576.0, 12, 'f', 0)
            << Qt::endl;
    };
    report();
    nextReport = 30'000;
    while (wall.elapsed() < qint64(minutes * 60'000)) {
        const QString file = files.at(visits % files.size());
        model.setCurrent(file);
        while (model.previewPending() || !model.preview())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A frame a little inside the area shown, applied: the crop goes further each visit.
        model.setSelection(QRectF(0.05, 0.05, 0.9, 0.9));
        model.applyCrop();
        const QRectF shown = model.shown();
        const QRectF oval(shown.x() + shown.width() * 0.3, shown.y() + shown.height() * 0.3,
                          shown.width() * 0.4, shown.height() * 0.3);
        model.setMarks(model.marks() + QList<Mark>{Mark(std::nullopt, oval, model.newLine())});
        // A user looks at it for a moment; the preview and the drag-out file are made meanwhile.
        idle(1000);
        while (model.previewPending() || model.converting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ++visits;
        if (wall.elapsed() >= nextReport) {
            report();
            nextReport += 30'000;
        }
    }
    report();

    std::vector<Point> second;
    for (const Point& p : points) {
        if (p.minutes >= minutes / 2)
            second.push_back(p);
    }
    out << u"visits %1, peak rss %2 MB, rss at the end %3 MB; slope over the second half: %4 "
           u"MB/min"_s.arg(visits)
               .arg(peak, 0, 'f', 0)
               .arg(points.back().rss, 0, 'f', 0)
               .arg(slope(second), 0, 'f', 2)
        << Qt::endl;
    return 0;
}
