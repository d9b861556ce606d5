#include "model.h"

#include "capturecommand.h"
#include "error.h"
#include "files.h"
#include "locations.h"
#include "recent.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

/// How long the wait for the Screenshot tool lasts, and how long once the tool has quit, in s.
constexpr qint64 waitLimitSecs = 60;
constexpr qint64 afterQuitSecs = 15;
/// How often the wait looks for the screenshot, in ms.
constexpr int pollMs = 500;

} // namespace

void Model::capture(bool direct) {
    if (direct)
        captureDirect();
    else
        captureWithAppleTool();
}

void Model::captureDirect() {
    if (!m_services.screenPermission->granted()) {
        m_services.screenPermission->request();
        m_services.screenPermission->openSettings();
        setStatus(u"Capture needs permission. Switch on Larkspindle under Screen & System Audio "
                  "Recording, then quit and reopen it."_s);
        return;
    }

    const QString destination = privateDir() + u"/capture.png"_s;
    try {
        files::remove(destination);
    } catch (const Error&) {
        // Usually there was no earlier capture.
    }

    // The command may end on another thread; the model is only touched on its own, and not
    // at all once it is gone.
    QPointer<Model> self(this);
    auto ended = [self, destination](const std::optional<QString>& error) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self,
            [self, destination, error] {
                if (!self)
                    return;
                Q_EMIT self->windowRequested(WindowRequest::activate);
                if (error) {
                    self->setStatus(u"Capture failed: "_s + *error);
                } else if (files::exists(destination)) {
                    makePrivate(destination);
                    // Assigning reloads even when `current` already names the path.
                    self->setCurrent(destination);
                } else {
                    self->setStatus(u"Capture cancelled."_s);
                }
            },
            Qt::QueuedConnection);
    };

    Q_EMIT windowRequested(WindowRequest::hide);
    try {
        m_services.captureCommand->start(destination, ended);
    } catch (const Error& e) {
        Q_EMIT windowRequested(WindowRequest::show);
        setStatus(u"Capture failed: "_s + e.message());
    }
}

void Model::captureWithAppleTool() {
    const QDateTime start = m_services.clock->now();
    const quint64 startCount = m_services.clipboard->changeCount();
    m_deadline = start.addSecs(waitLimitSecs);

    if (m_toolObserver)
        disconnect(m_toolObserver);
    // Queued: the quit is handled as a task of its own, and dropped with the model.
    m_toolObserver = connect(m_services.screenshotTool.get(), &ScreenshotTool::quit, this,
                             &Model::toolQuit, Qt::QueuedConnection);

    Q_EMIT windowRequested(WindowRequest::hide);
    if (!m_services.screenshotTool->open()) {
        // Nothing would ever bring a hidden window back: no tool, no quit.
        endPoll(u"Capture failed: no Screenshot tool is installed (gnome-screenshot, spectacle "
                "or flameshot). Install one, or choose “Captures directly” in the settings."_s);
        return;
    }
    setStatus(u"Waiting for a screenshot from the macOS Screenshot tool."_s);

    m_polling = true;
    schedulePoll(++m_wait, start, startCount);
}

void Model::schedulePoll(quint64 wait, const QDateTime& start, quint64 startCount) {
    m_services.clock->after(pollMs, this, [this, wait, start, startCount] {
        // A wait that ended, or was replaced by a newer capture, stops here.
        if (!m_polling || wait != m_wait)
            return;
        tick(start, startCount);
        if (m_polling && wait == m_wait)
            schedulePoll(wait, start, startCount);
    });
}

void Model::toolQuit() {
    if (!m_polling)
        return;
    const QDateTime now = m_services.clock->now();
    m_deadline = now.addSecs(afterQuitSecs);
    setWaiting(true);
    setStatus(u"Loading the screenshot."_s);
    Q_EMIT windowRequested(WindowRequest::activate);
}

void Model::tick(const QDateTime& start, quint64 startCount) {
    const QDateTime now = m_services.clock->now();
    if (now > m_deadline) {
        endPoll(u"No screenshot arrived."_s);
        return;
    }

    const QStringList found = scan().urls;
    if (!found.isEmpty() && addedDate(found.front()) > start) {
        const QString& newest = found.front();
        setRecents(scan().urls);
        setCurrent(newest);
        setStatus(u"Loaded "_s + QFileInfo(newest).fileName() + u'.');
        endPoll(std::nullopt);
        return;
    }

    if (m_services.clipboard->changeCount() != startCount && m_services.clipboard->hasImage()) {
        paste();
        endPoll(std::nullopt);
    }
}

void Model::endPoll(const std::optional<QString>& message) {
    m_polling = false;
    setWaiting(false);
    if (m_toolObserver) {
        disconnect(m_toolObserver);
        m_toolObserver = {};
    }
    if (message) {
        // Shown, not activated: a window left hidden after a capture would be lost for good.
        Q_EMIT windowRequested(WindowRequest::show);
        setStatus(*message);
    } else {
        Q_EMIT windowRequested(WindowRequest::activate);
    }
}
