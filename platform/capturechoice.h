#pragma once

#include "capturecommand.h"
#include "portalcapture.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Which capture command a session uses. Wayland hides the screen from ordinary clients, so
// there the desktop portal comes first; on X11 the familiar programs stay first, with the
// portal behind them for a desktop that has none of them.

/// What takes a direct capture.
struct CaptureChoice {
    enum class Kind { program, portal, none };
    Kind kind = Kind::none;
    QString program; ///< the name from ProcessCaptureCommand::programs() when kind is program

    friend bool operator==(const CaptureChoice&, const CaptureChoice&) = default;
};

/// Whether `environment` describes a Wayland session: WAYLAND_DISPLAY set, or
/// XDG_SESSION_TYPE "wayland".
[[nodiscard]] bool isWaylandSession(const QProcessEnvironment& environment);

/// The capture command for a session, from the installed programs (names from
/// ProcessCaptureCommand::programs(), in any order) and whether a portal is on the bus.
[[nodiscard]] CaptureChoice chooseCapture(const QProcessEnvironment& environment,
                                          const QStringList& installed, bool portalAvailable);

/// How this session captures, for the settings window to describe.
struct CaptureSession {
    QString tool;         ///< the Screenshot tool's name from ProcessScreenshotTool; empty: none
    CaptureChoice direct; ///< what takes a direct capture
    bool wayland = false;
};

/// The session this process runs in: its environment, PATH and session bus. Asks the bus
/// whether a portal is there, a matter of milliseconds.
[[nodiscard]] CaptureSession currentCaptureSession();

/// The capture command chooseCapture() picks, chosen again at every start so that a program
/// installed meanwhile counts.
class SessionCaptureCommand : public CaptureCommand {
public:
    /// `searchPaths` replaces PATH when not empty.
    explicit SessionCaptureCommand(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        QStringList searchPaths = {});

    void start(const QString& destination, CaptureEnded ended) override;

private:
    QProcessEnvironment m_environment;
    QStringList m_searchPaths;
    ProcessCaptureCommand m_programs;
    PortalCaptureCommand m_portal;
};
