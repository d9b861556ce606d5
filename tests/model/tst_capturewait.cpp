/*
 * Checks which signal ends a CaptureWait and when, with fakes for all it looks at: the clock, the
 * screenshot tool, the clipboard and the folder listing. A test first sets up what was there
 * before, then calls makeWait() and start(), changes a fake and calls look(), which fires the
 * clock and returns the ending. The order matters, since only changes after the start count.
 * Limits of a minute are reached by setting the clock, so real waiting stays at a few
 * milliseconds.
 */
#include "capturecommand.h"
#include "capturewait.h"
#include "fakes.h"
#include "testenv.h"

#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in for the tool without starting a program. Its quit signal is emitted by the tests
// themselves, and `opened` counts attempts, including those that fail because `installed` is
// false.
class FakeTool : public ScreenshotTool {
public:
    bool open() override {
        ++opened;
        return installed;
    }
    bool installed = true;
    int opened = 0;
};

class FakeClipboard : public Clipboard {
public:
    void putFile(const QString&, clipboard::PngOf) override {}
    [[nodiscard]] QStringList files() const override { return {}; }
    [[nodiscard]] bool hasImage() const override { return image().has_value(); }
    [[nodiscard]] std::optional<QImage> image() const override { return m_image; }
    [[nodiscard]] quint64 changeCount() const override { return m_count; }

    // Raises the count even when the new content equals the old, as a real copy would. No image
    // stands for other content such as text.
    void put(const std::optional<QImage>& image) {
        m_image = image;
        ++m_count;
    }

private:
    std::optional<QImage> m_image;
    quint64 m_count = 0;
};

// `none` means that the wait is still running or never ran; the others match the signals of
// CaptureWait.
enum class Ending { none, arrived, clipboardImage, timedOut };

} // namespace

// Has to stand outside the namespace, because it specialises a template of Qt's at global scope.
Q_DECLARE_METATYPE(Ending)

class CaptureWaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void endings_data();
    void endings();
    void limits_data();
    void limits();
    void withoutToolNoWait();
    void newStartReplacesTheWait();

private:
    /// The wait over the test's clock, tool, clipboard and the folder listing `m_listed`.
    std::unique_ptr<CaptureWait> makeWait();
    /// Which signal ended the wait, after the looks due at the clock's current time.
    Ending look(CaptureWait& wait);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<FakeTool> m_tool;
    std::shared_ptr<FakeClipboard> m_clipboard;
    QStringList m_listed;
};

// The clock is missing here on purpose: makeWait() creates it, so m_clock must not be used in a
// test before that call.
void CaptureWaitTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_tool = std::make_shared<FakeTool>();
    m_clipboard = std::make_shared<FakeClipboard>();
    m_listed.clear();
}

std::unique_ptr<CaptureWait> CaptureWaitTest::makeWait() {
    // The clock starts after every file made before it.
    QTest::qWait(5);
    m_clock = std::make_shared<ManualClock>();
    Services services = testServices(m_clock);
    services.screenshotTool = m_tool;
    services.clipboard = m_clipboard;
    // The listing is read through `this` at each look, so files a test adds to m_listed after the
    // start are seen.
    return std::make_unique<CaptureWait>(services, [this] { return m_listed; });
}

Ending CaptureWaitTest::look(CaptureWait& wait) {
    std::optional<Ending> ending;
    const auto ends = [&ending](Ending e) {
        // Inside the lambda a failed check returns from the lambda only: the test is marked as
        // failed and the first ending is kept.
        QVERIFY2(!ending, "a wait ends once");
        ending = e;
    };
    // The connections end with this local object. Without it, a later look() would call lambdas
    // whose captured variables are gone.
    QObject receiver;
    connect(&wait, &CaptureWait::arrived, &receiver, [&] { ends(Ending::arrived); });
    connect(&wait, &CaptureWait::clipboardImage, &receiver, [&] { ends(Ending::clipboardImage); });
    connect(&wait, &CaptureWait::timedOut, &receiver, [&] { ends(Ending::timedOut); });
    // More rounds than one, so that a wait that goes on after its signal would show a second
    // ending.
    for (int i = 0; i < 3; ++i)
        m_clock->fire();
    return ending.value_or(Ending::none);
}

void CaptureWaitTest::endings_data() {
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<int>("clipboard"); // 0: untouched, 1: new text, 2: new image
    QTest::addColumn<Ending>("ending");

    QTest::newRow("nothing new") << true << false << 0 << Ending::none;
    QTest::newRow("a file added after the start") << true << true << 0 << Ending::arrived;
    QTest::newRow("an image on the clipboard") << false << false << 2 << Ending::clipboardImage;
    QTest::newRow("text on the clipboard") << false << false << 1 << Ending::none;
    // Both are new at the same look, and the file wins.
    QTest::newRow("the file before the clipboard") << false << true << 2 << Ending::arrived;
}

void CaptureWaitTest::endings() {
    QFETCH(bool, oldFile);
    QFETCH(bool, newFile);
    QFETCH(int, clipboard);
    QFETCH(Ending, ending);

    if (oldFile)
        m_listed.append(addImage(m_dir->filePath(u"old.png"_s)));
    // The clipboard held an image before the start; only a change counts.
    m_clipboard->put(QImage(4, 4, QImage::Format_RGB32));
    auto wait = makeWait();
    QVERIFY(wait->start());
    // Puts a few milliseconds between the start and the new file, so that its time is clearly
    // later than the start.
    QTest::qWait(5);
    // The new file goes to the front, which is where the check of the signal's first argument
    // expects it.
    if (newFile)
        m_listed.prepend(addImage(m_dir->filePath(u"new.png"_s)));
    // Text raises the change count as well, so a change alone must not end the wait; there has to
    // be an image.
    if (clipboard)
        m_clipboard->put(clipboard == 2 ? std::optional(QImage(4, 4, QImage::Format_RGB32))
                                        : std::nullopt);

    // look() tells only the kind of ending, so the spy keeps the arguments: the new file and the
    // whole listing.
    QSignalSpy arrived(wait.get(), &CaptureWait::arrived);
    QCOMPARE(look(*wait), ending);
    QCOMPARE(wait->waiting(), ending == Ending::none);
    if (ending == Ending::arrived) {
        QCOMPARE(arrived.first().at(0).toString(), m_listed.front());
        QCOMPARE(arrived.first().at(1).toStringList(), m_listed);
    }
}

void CaptureWaitTest::limits_data() {
    QTest::addColumn<std::optional<int>>("quitAt"); // s after the start; none: never quits
    QTest::addColumn<int>("stillAt");
    QTest::addColumn<int>("endsAt");

    // The limit itself still belongs to the wait: at 60 s it goes on, at 61 s it has timed out.
    QTest::newRow("sixty seconds") << std::optional<int>() << 60 << 61;
    // A quit moves the limit to 15 s after itself, earlier or later than the first one: 10 + 15 =
    // 25 here, and 55 + 15 = 70 in the next row, beyond the usual 60.
    QTest::newRow("fifteen after the quit") << std::optional(10) << 25 << 26;
    QTest::newRow("a late quit extends") << std::optional(55) << 70 << 71;
}

void CaptureWaitTest::limits() {
    QFETCH(std::optional<int>, quitAt);
    QFETCH(int, stillAt);
    QFETCH(int, endsAt);

    auto wait = makeWait();
    const QDateTime start = m_clock->now();
    QSignalSpy quit(wait.get(), &CaptureWait::toolQuit);
    QVERIFY(wait->start());
    if (quitAt) {
        m_clock->set(start.addSecs(*quitAt));
        Q_EMIT m_tool->quit();
        // Waits for the wait to pass the quit on before the clock moves, since the new limit
        // counts from the time of the quit.
        QTRY_COMPARE(quit.count(), 1);
    }
    m_clock->set(start.addSecs(stillAt));
    QCOMPARE(look(*wait), Ending::none);
    m_clock->set(start.addSecs(endsAt));
    QCOMPARE(look(*wait), Ending::timedOut);

    // A quit after the end changes nothing.
    Q_EMIT m_tool->quit();
    QTest::qWait(5);
    QCOMPARE(quit.count(), quitAt ? 1 : 0);
}

void CaptureWaitTest::withoutToolNoWait() {
    m_tool->installed = false;
    auto wait = makeWait();
    QSignalSpy quit(wait.get(), &CaptureWait::toolQuit);
    QVERIFY(!wait->start());
    QVERIFY(!wait->waiting());
    Q_EMIT m_tool->quit();
    QTest::qWait(5);
    QCOMPARE(quit.count(), 0);
    // 120 s is beyond both the 60 s limit and the 15 s after a quit, so a wait that had begun
    // after all would time out here.
    m_clock->set(m_clock->now().addSecs(120));
    QCOMPARE(look(*wait), Ending::none);
}

void CaptureWaitTest::newStartReplacesTheWait() {
    auto wait = makeWait();
    const QDateTime start = m_clock->now();
    QVERIFY(wait->start());
    m_clock->set(start.addSecs(50));
    QVERIFY(wait->start());
    QCOMPARE(m_tool->opened, 2);

    // The first wait's limit has passed; the second one's has not.
    m_clock->set(start.addSecs(100));
    QCOMPARE(look(*wait), Ending::none);

    // One registration for the tool's quit, however often it was started.
    QSignalSpy quit(wait.get(), &CaptureWait::toolQuit);
    Q_EMIT m_tool->quit();
    QTest::qWait(5);
    QCOMPARE(quit.count(), 1);

    // Stopping is silent: at 500 s any limit is long past, yet no signal comes.
    wait->stop();
    m_clock->set(start.addSecs(500));
    QCOMPARE(look(*wait), Ending::none);
}

LARKSPINDLE_TEST_MAIN(CaptureWaitTest)
#include "tst_capturewait.moc"
