/*
 * Exchanges clipboard contents with real xclip processes, in both directions. One test saves
 * through a Model and lets otherProgramReads() fetch what is offered; the other two let
 * otherProgramCopies() own the clipboard and read it with the clipboard functions. That xclip
 * keeps running as the owner until the test calls stop(), so the reading has to happen before. The
 * waits keep the event loop running, because clipboard requests and change notices are handled
 * there.
 */
#include "clipboard.h"
#include "fakes.h"
#include "locations.h"
#include "model.h"
#include "testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int xclipWaitMs = 10'000;

/// What another program reads from the clipboard as `target`. This process may own the
/// clipboard, so its event loop keeps running to answer while xclip waits.
QByteArray otherProgramReads(const QString& target) {
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-o"_s, u"-t"_s, target});
    // QProcess::waitForFinished() would stop the event loop, and xclip would then wait for an
    // answer that this process could not give. After the time limit the result is empty, so the
    // caller's comparison fails instead of hanging.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, xclipWaitMs)) {
        xclip.kill();
        xclip.waitForFinished();
        return {};
    }
    return xclip.readAllStandardOutput();
}

/// Another program taking the clipboard with `bytes` as `target`; it serves them until it is
/// stopped or loses the clipboard.
std::unique_ptr<QProcess> otherProgramCopies(const QString& target, const QByteArray& bytes) {
    auto xclip = std::make_unique<QProcess>();
    xclip->start(u"xclip"_s,
                 {u"-selection"_s, u"clipboard"_s, u"-quiet"_s, u"-t"_s, target, u"-i"_s});
    xclip->write(bytes);
    // xclip reads its input to the end before it offers it, so the channel has to be closed;
    // QProcess does so once the bytes are written.
    xclip->closeWriteChannel();
    return xclip;
}

void stop(QProcess& process) {
    process.kill();
    process.waitForFinished();
}

QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class ClipboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void otherProgramsSeeTheSavedFile_data();
    void otherProgramsSeeTheSavedFile();
    void readsFileReferencesOfOtherPrograms();
    void readsAnImageOfAnotherProgram();
};

void ClipboardTest::otherProgramsSeeTheSavedFile_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("JPEG: also its own bytes") << true;
    QTest::newRow("PNG") << false;
}

void ClipboardTest::otherProgramsSeeTheSavedFile() {
    QFETCH(bool, jpeg);
    const QString source = QDir::homePath() + u"/Downloads/photo.png"_s;
    QDir().mkpath(QFileInfo(source).path());
    saveFixture(redBlue(), source);
    Model model(testServices());
    model.setCurrent(source);
    model.setJpeg(jpeg);

    model.save(false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    // The status is the only place the test learns the saved file's name from: the word after
    // "Saved", which must contain no space.
    static const QRegularExpression saved(u"^Saved (\\S+) "_s);
    const QRegularExpressionMatch match = saved.match(model.status());
    QVERIFY2(match.hasMatch(), qPrintable(model.status()));
    const QString file = outDir() + u'/' + match.captured(1);
    QVERIFY(QFile::exists(file));

    // TARGETS is the X11 request for the list of formats on offer; xclip prints one to a line.
    const QList<QByteArray> targets = otherProgramReads(u"TARGETS"_s).split('\n');
    QVERIFY2(targets.contains("text/uri-list"), targets.join(' ').constData());
    QVERIFY(targets.contains("x-special/gnome-copied-files"));
    QVERIFY(targets.contains("image/png"));
    QCOMPARE(targets.contains("image/jpeg"), jpeg);

    const QByteArray url = QUrl::fromLocalFile(file).toEncoded();
    // Trimmed, because lines of a URI list may end in CR LF. The GNOME format below is compared
    // exactly, so it must end without a line break.
    QCOMPARE(otherProgramReads(u"text/uri-list"_s).trimmed(), url);
    QCOMPARE(otherProgramReads(u"x-special/gnome-copied-files"_s), "copy\n" + url);
    QImage png;
    // PNG is offered for a JPEG file too. It is checked by size and colour, one point in the red
    // left half and one in the blue right half of the 400 pixels.
    QVERIFY(png.loadFromData(otherProgramReads(u"image/png"_s), "PNG"));
    QCOMPARE(png.size(), QSize(400, 200));
    QVERIFY(isRed(png.pixelColor(100, 100)));
    QVERIFY(isBlue(png.pixelColor(300, 100)));
    if (jpeg) {
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        // The JPEG on the clipboard has to be the saved file byte for byte, not a second encoding.
        QCOMPARE(otherProgramReads(u"image/jpeg"_s), bytes.readAll());
    }
}

void ClipboardTest::readsFileReferencesOfOtherPrograms() {
    // Read before xclip starts, or its change could already be counted and the wait below would
    // never see a difference.
    const quint64 before = clipboard::changeCount();
    const std::unique_ptr<QProcess> xclip =
        otherProgramCopies(u"text/uri-list"_s, "# copied by a file manager\r\n"
                                               "file:///home/u/two%20words.png\r\n"
                                               "https://example.com/web.png\r\n"
                                               "file:///home/u/%C3%A9t%C3%A9.jpg\r\n");

    QTRY_VERIFY_WITH_TIMEOUT(clipboard::changeCount() != before, xclipWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(clipboard::files(),
                              (QStringList{u"/home/u/two words.png"_s, u"/home/u/été.jpg"_s}),
                              xclipWaitMs);
    QVERIFY(!clipboard::hasImage());
    stop(*xclip);
}

void ClipboardTest::readsAnImageOfAnotherProgram() {
    QImage sent(32, 16, QImage::Format_RGB32);
    sent.fill(Qt::blue);
    const std::unique_ptr<QProcess> xclip = otherProgramCopies(u"image/png"_s, pngBytes(sent));

    QTRY_VERIFY_WITH_TIMEOUT(clipboard::hasImage(), xclipWaitMs);
    const std::optional<QImage> image = clipboard::image();
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(32, 16));
    QVERIFY(isBlue(image->pixelColor(5, 5)));
    // Image data alone must not be taken for a reference to a file.
    QVERIFY(clipboard::files().isEmpty());
    stop(*xclip);
}

LARKSPINDLE_TEST_MAIN(ClipboardTest)
#include "tst_clipboard.moc"
