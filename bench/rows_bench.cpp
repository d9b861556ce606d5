// The list of recent images in the real main window, one measurement per process, for
// bench/rows.sh to set beside its peers. The home folder and its screenshots and Downloads
// folders come from the environment (the script makes a temporary one). Usage:
//   bench_rows rows N             exits once N list thumbnails are made; prints ms from start
//   bench_rows click FILE         picks FILE's row while the other rows decode; prints ms to
//                                 its sharp preview, then vips_thumbnail of it to that size
//   bench_rows picks N SECONDS    picks N images in turn and prints the resident memory, then
//                                 keeps picking for SECONDS, printing it every 30 s, and the
//                                 slope over the second half
//   bench_rows fresh SECONDS      writes a new screenshot at once, then one slowly over
//                                 SECONDS; prints ms from each close until it is current, and
//                                 whether the slow one was current before it was closed
#include "contentview.h"
#include "engine.h"
#include "imagelist.h"
#include "locations.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "thumb.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListView>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

QElapsedTimer sinceStart;

double nowMs() {
    return double(sinceStart.nsecsElapsed()) / 1e6;
}

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Turns the event loop until `done` holds or `limitMs` pass; false on the limit.
bool until(const std::function<bool()>& done, int limitMs = 120'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

double rssMb() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

bool previewShown(const Model& model) {
    return !model.previewPending() && model.preview().has_value();
}

/// vips_thumbnail of `path` to `size`, decoded into memory, in ms.
double anchor(const QString& path, QSize size) {
    QElapsedTimer wall;
    wall.start();
    vips::VImage image = vips::VImage::thumbnail(
        QFile::encodeName(path).constData(), size.width(),
        vips::VImage::option()->set("height", size.height())->set("size", VIPS_SIZE_DOWN));
    image = image.copy_memory();
    return double(wall.nsecsElapsed()) / 1e6;
}

QByteArray noisePng() {
    QImage image(1440, 900, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = rng->generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Writes `bytes` to `path` in `chunks` pieces over `ms`, then closes it; `closed` gets the
/// time of the close.
QThread* writer(const QString& path, const QByteArray& bytes, int chunks, int ms,
                std::atomic<double>* closed) {
    return QThread::create([=] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        const qsizetype step = (bytes.size() + chunks - 1) / chunks;
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            file.write(bytes.mid(at, step));
            file.flush();
            if (chunks > 1)
                QThread::msleep(ms / chunks);
        }
        file.close();
        *closed = nowMs();
    });
}

} // namespace

int main(int argc, char** argv) {
    sinceStart.start();
    initEngine();
    loadHeifModule();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    QTextStream out(stdout);

    Model model(Services::system());
    PreferenceStore prefs;
    MainWindow window(&model, &prefs);
    window.show();
    QListView* view = window.content()->findChild<ImageList*>(u"list"_s)->view();
    RecentList* rows = window.content()->findChild<ImageList*>(u"list"_s)->rows();

    if (mode == u"rows"_s) {
        const int n = args.value(2).toInt();
        if (!until([&] { return thumbCache().size() >= n; }))
            return 1;
        out << QString::number(nowMs(), 'f', 0) << Qt::endl;
        // The rows are what is timed: the preview still decoding when they are done would
        // hold up the end of the process, which the user never waits for.
        std::fflush(stdout);
        std::_Exit(0);
    }

    if (mode == u"click"_s) {
        const QString file = args.value(2);
        // The newest image loads first; the click comes while the rows decode.
        if (!until([&] { return rows->rowOf(file) >= 0; }))
            return 1;
        idle(300);
        const double made = double(thumbCache().size());
        QElapsedTimer wall;
        wall.start();
        view->setCurrentIndex(rows->index(rows->rowOf(file)));
        if (!until([&] { return model.current() == file && previewShown(model); }))
            return 1;
        const double ours = double(wall.nsecsElapsed()) / 1e6;
        const QSize size = model.preview()->size();
        out << QString::number(ours, 'f', 0) << u' ' << QString::number(anchor(file, size), 'f', 0)
            << u' ' << size.width() << u'x' << size.height() << u" rows-made-before "_s << made
            << u" after "_s << thumbCache().size() << Qt::endl;
        return 0;
    }

    if (mode == u"picks"_s) {
        const int n = args.value(2).toInt();
        const int seconds = args.value(3).toInt();
        if (!until([&] { return rows->rowCount() >= n && previewShown(model); }))
            return 1;
        int next = 0;
        const auto pick = [&] {
            next = (next + 1) % n;
            view->setCurrentIndex(rows->index(next));
            until([&] { return previewShown(model); });
            idle(200);
        };
        for (int i = 0; i < n; ++i)
            pick();
        idle(2000);
        out << u"after "_s << n << u" picks: "_s << QString::number(rssMb(), 'f', 0) << u" MB"_s
            << Qt::endl;
        if (seconds <= 0)
            return 0;
        QElapsedTimer soak;
        soak.start();
        std::vector<std::pair<double, double>> samples;
        qint64 nextSample = 0;
        while (soak.elapsed() < qint64(seconds) * 1000) {
            if (soak.elapsed() >= nextSample) {
                samples.emplace_back(double(soak.elapsed()) / 60000.0, rssMb());
                out << u"  t "_s << QString::number(samples.back().first, 'f', 1) << u" min  rss "_s
                    << QString::number(samples.back().second, 'f', 0) << u" MB"_s << Qt::endl;
                nextSample += 30'000;
            }
            pick();
        }
        samples.emplace_back(double(soak.elapsed()) / 60000.0, rssMb());
        // Least-squares slope over the second half, MB per minute.
        double sx = 0, sy = 0, sxx = 0, sxy = 0, k = 0;
        for (const auto& [x, y] : samples) {
            if (x < seconds / 120.0)
                continue;
            sx += x, sy += y, sxx += x * x, sxy += x * y, ++k;
        }
        const double slope = k > 1 ? (k * sxy - sx * sy) / (k * sxx - sx * sx) : 0;
        out << u"end rss "_s << QString::number(samples.back().second, 'f', 0)
            << u" MB, slope over the second half "_s << QString::number(slope, 'f', 2)
            << u" MB/min"_s << Qt::endl;
        return 0;
    }

    if (mode == u"fresh"_s) {
        const int slowMs = args.value(2).toInt() * 1000;
        if (!until([&] { return previewShown(model); }))
            return 1;
        idle(1500);
        const QByteArray png = noisePng();
        const QString dir = shotsDir();
        for (const bool slow : {false, true}) {
            const QString path =
                dir + (slow ? u"/Screenshot slow.png"_s : u"/Screenshot fast.png"_s);
            std::atomic<double> closed{-1};
            bool early = false;
            const QMetaObject::Connection c = QObject::connect(&model, &Model::currentChanged, [&] {
                if (model.current() == path && closed < 0)
                    early = true;
            });
            QThread* thread = writer(path, png, slow ? 30 : 1, slow ? slowMs : 0, &closed);
            thread->start();
            const bool ok = until([&] { return closed >= 0 && model.current() == path; }, 30'000);
            const double at = nowMs();
            thread->wait();
            delete thread;
            QObject::disconnect(c);
            out << (slow ? u"slow"_s : u"fast"_s) << u' '
                << (ok ? QString::number(at - closed, 'f', 0) : u"never"_s) << u' '
                << (early ? u"half-written"_s : u"whole"_s) << Qt::endl;
            idle(1500);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: bench_rows rows N | click FILE | picks N SECONDS | fresh S\n");
    return 2;
}
