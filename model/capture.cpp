/*
 * Brings a new screenshot into the model in one of two ways. The direct way starts a command that
 * writes a fixed file and reports its end through a callback; the other waits for a separate
 * screenshot tool to deliver a file or a clipboard image. Both hide the window before the capture,
 * so their endings, failures included, must ask for it again. The waiting way does this through
 * endPoll, which also stops the wait.
 */
#include "model.h"

#include "capturecommand.h"
#include "capturewait.h"
#include "error.h"
#include "files.h"
#include "locations.h"
#include "recent.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

void Model::capture(bool direct) {
    if (direct)
        captureDirect();
    else
        captureWithAppleTool();
}

void Model::captureDirect() {
    // Checked before the window is hidden, so the status below stays readable and no window has to
    // be restored.
    if (!m_services.screenPermission->granted()) {
        m_services.screenPermission->request();
        m_services.screenPermission->openSettings();
        setStatus(u"Capture needs permission to read the screen. Allow it for Larkspindle in the "
                  "desktop's privacy settings, then quit and reopen it."_s);
        return;
    }

    const QString destination = runDir() + u"/capture.png"_s;
    try {
        // Success and cancelling differ only in whether this file exists afterwards, so an earlier
        // capture left here would be loaded as the new one.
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
                // The error is tested before the file, so whatever a failed command left at the
                // destination is not loaded.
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
        // The window is already hidden when start() throws, so it has to be brought back here for
        // the status to be seen.
        Q_EMIT windowRequested(WindowRequest::show);
        setStatus(u"Capture failed: "_s + e.message());
    }
}

void Model::captureWithAppleTool() {
    Q_EMIT windowRequested(WindowRequest::hide);
    if (!m_captureWait->start()) {
        // Nothing would ever bring a hidden window back: no tool, no quit.
        endPoll(u"Capture failed: no Screenshot tool is installed (gnome-screenshot, spectacle "
                "or flameshot). Install one, or choose “Captures directly” in the settings."_s);
        return;
    }
    setStatus(u"Waiting for a screenshot from "_s + m_services.screenshotTool->title() + u'.');
}

CaptureWait* Model::makeCaptureWait() {
    auto* wait = new CaptureWait(
        m_services, [this] { return scan().urls; }, this);
    // The tool quitting does not end the wait: endPoll is not called, so a file, a clipboard image
    // or the timeout can still follow.
    connect(wait, &CaptureWait::toolQuit, this, [this] {
        setWaiting(true);
        setStatus(u"Loading the screenshot."_s);
        Q_EMIT windowRequested(WindowRequest::activate);
    });
    connect(wait, &CaptureWait::arrived, this,
            [this](const QString& path, const QStringList& recents) {
                setRecents(recents);
                setCurrent(path);
                // Set before endPoll, which leaves the status alone when it gets no message.
                setStatus(u"Loaded "_s + QFileInfo(path).fileName() + u'.');
                endPoll(std::nullopt);
            });
    connect(wait, &CaptureWait::clipboardImage, this, [this] {
        paste();
        endPoll(std::nullopt);
    });
    connect(wait, &CaptureWait::timedOut, this, [this] { endPoll(u"No screenshot arrived."_s); });
    return wait;
}

// Ends a wait whatever its outcome: a message means no image came, none means one was taken in. It
// also runs when start() returned false, so stop() has to accept a wait that never began.
void Model::endPoll(const std::optional<QString>& message) {
    m_captureWait->stop();
    setWaiting(false);
    if (message) {
        // Shown, not activated: a window left hidden after a capture would be lost for good.
        Q_EMIT windowRequested(WindowRequest::show);
        setStatus(*message);
    } else {
        Q_EMIT windowRequested(WindowRequest::activate);
    }
}
