#include "capturewait.h"

#include "capturecommand.h"
#include "recent.h"

namespace {

/// How long the wait lasts, and how long once the tool has quit, in s.
constexpr qint64 waitLimitSecs = 60;
constexpr qint64 afterQuitSecs = 15;
/// How often the wait looks for the screenshot, in ms.
constexpr int pollMs = 500;

} // namespace

CaptureWait::CaptureWait(const Services& services, Scan scan, QObject* parent)
    : QObject(parent)
    , m_clock(services.clock)
    , m_clipboard(services.clipboard)
    , m_tool(services.screenshotTool)
    , m_scan(std::move(scan)) {}

bool CaptureWait::start() {
    stop();
    m_start = m_clock->now();
    m_startCount = m_clipboard->changeCount();
    m_deadline = m_start.addSecs(waitLimitSecs);
    // Queued: the quit is handled as a task of its own, and dropped with this object.
    m_toolObserver = connect(m_tool.get(), &ScreenshotTool::quit, this, &CaptureWait::quitSeen,
                             Qt::QueuedConnection);
    if (!m_tool->open()) {
        stop();
        return false;
    }
    m_waiting = true;
    schedule(++m_wait);
    return true;
}

void CaptureWait::stop() {
    m_waiting = false;
    if (m_toolObserver) {
        disconnect(m_toolObserver);
        m_toolObserver = {};
    }
}

void CaptureWait::schedule(quint64 wait) {
    m_clock->after(pollMs, this, [this, wait] {
        // A wait that ended, or was replaced by a newer one, stops here.
        if (!m_waiting || wait != m_wait)
            return;
        tick();
        if (m_waiting && wait == m_wait)
            schedule(wait);
    });
}

void CaptureWait::quitSeen() {
    if (!m_waiting)
        return;
    m_deadline = m_clock->now().addSecs(afterQuitSecs);
    Q_EMIT toolQuit();
}

void CaptureWait::tick() {
    if (m_clock->now() > m_deadline) {
        stop();
        Q_EMIT timedOut();
        return;
    }
    const QStringList found = m_scan();
    if (!found.isEmpty() && addedDate(found.front()) > m_start) {
        stop();
        Q_EMIT arrived(found.front(), found);
        return;
    }
    if (m_clipboard->changeCount() != m_startCount && m_clipboard->hasImage()) {
        stop();
        Q_EMIT clipboardImage();
    }
}
