#include "model.h"

#include "capturecommand.h"
#include "clipboard.h"
#include "error.h"
#include "files.h"
#include "recent.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

/// How long the wait for the Screenshot tool lasts, and how long once the tool has quit, in s.
constexpr qint64 waitLimitSecs = 60;
constexpr qint64 afterQuitSecs = 15;

} // namespace

void Model::capture(bool direct) {
    if (direct)
        captureDirect();
    else
        captureWithAppleTool();
}

void Model::setCaptureServices(std::shared_ptr<CaptureCommand> command,
                               std::shared_ptr<ScreenshotTool> tool,
                               std::shared_ptr<ScreenPermission> permission) {
    m_captureCommand = std::move(command);
    m_screenshotTool = std::move(tool);
    m_screenPermission = std::move(permission);
}

void Model::setCaptureClock(std::function<QDateTime()> now, int pollMs) {
    m_captureNow = std::move(now);
    m_pollMs = pollMs;
}

void Model::ensureCaptureServices() {
    if (!m_captureCommand)
        m_captureCommand = std::make_shared<ProcessCaptureCommand>();
    if (!m_screenshotTool)
        m_screenshotTool = std::make_shared<ProcessScreenshotTool>();
    if (!m_screenPermission)
        m_screenPermission = std::make_shared<X11ScreenPermission>();
}

void Model::captureDirect() {
    ensureCaptureServices();
    if (!m_screenPermission->granted()) {
        m_screenPermission->request();
        m_screenPermission->openSettings();
        setStatus(u"Capture needs permission. Switch on Larkspindle under Screen & System Audio "
                  "Recording, then quit and reopen it."_s);
        return;
    }

    const QString destination = QDir::tempPath() + u"/capture.png"_s;
    try {
        files::remove(destination);
    } catch (const Error&) {
        // Usually there was no earlier capture.
    }

    // The command may end on another thread; the model is only touched on its own, and not
    // at all once it is gone.
    QPointer<Model> self(this);
    auto ended = [self, destination] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self,
            [self, destination] {
                if (!self)
                    return;
                Q_EMIT self->windowRequested(WindowRequest::activate);
                if (files::exists(destination))
                    // Assigning reloads even when `current` already names the path.
                    self->setCurrent(destination);
                else
                    self->setStatus(u"Capture cancelled."_s);
            },
            Qt::QueuedConnection);
    };

    Q_EMIT windowRequested(WindowRequest::hide);
    try {
        m_captureCommand->start(destination, ended);
    } catch (const Error& e) {
        Q_EMIT windowRequested(WindowRequest::show);
        setStatus(u"Capture failed: "_s + e.message());
    }
}

void Model::captureWithAppleTool() {
    ensureCaptureServices();
    const QDateTime start = m_captureNow ? m_captureNow() : QDateTime::currentDateTimeUtc();
    const quint64 startCount = clipboard::changeCount();
    m_deadline = start.addSecs(waitLimitSecs);

    if (m_toolObserver)
        disconnect(m_toolObserver);
    // Queued: the quit is handled as a task of its own, and dropped with the model.
    m_toolObserver = connect(m_screenshotTool.get(), &ScreenshotTool::quit, this, &Model::toolQuit,
                             Qt::QueuedConnection);

    Q_EMIT windowRequested(WindowRequest::hide);
    m_screenshotTool->open();
    setStatus(u"Waiting for a screenshot from the macOS Screenshot tool."_s);

    if (m_poll) {
        m_poll->stop();
        m_poll->deleteLater();
    }
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this, start, startCount] { tick(start, startCount); });
    m_poll->start(m_pollMs);
}

void Model::toolQuit() {
    if (!m_poll)
        return;
    const QDateTime now = m_captureNow ? m_captureNow() : QDateTime::currentDateTimeUtc();
    m_deadline = now.addSecs(afterQuitSecs);
    setWaiting(true);
    setStatus(u"Loading the screenshot."_s);
    Q_EMIT windowRequested(WindowRequest::activate);
}

void Model::tick(const QDateTime& start, quint64 startCount) {
    if (!m_poll)
        return;
    const QDateTime now = m_captureNow ? m_captureNow() : QDateTime::currentDateTimeUtc();
    if (now > m_deadline) {
        endPoll(u"No screenshot arrived."_s);
        return;
    }

    const QStringList found = recentImages().urls;
    if (!found.isEmpty() && addedDate(found.front()) > start) {
        const QString newest = found.front();
        setRecents(recentImages().urls);
        setCurrent(newest);
        setStatus(u"Loaded "_s + QFileInfo(newest).fileName() + u'.');
        endPoll(std::nullopt);
        return;
    }

    if (clipboard::changeCount() != startCount && clipboard::hasImage()) {
        paste();
        endPoll(std::nullopt);
    }
}

void Model::endPoll(const std::optional<QString>& message) {
    // Later: this may run inside the timer's own tick.
    if (m_poll) {
        m_poll->stop();
        m_poll->deleteLater();
    }
    m_poll = nullptr;
    setWaiting(false);
    if (m_toolObserver) {
        disconnect(m_toolObserver);
        m_toolObserver = {};
    }
    if (message)
        setStatus(*message);
    else
        Q_EMIT windowRequested(WindowRequest::activate);
}
