#pragma once

#include "capturecommand.h"

#include <QObject>
#include <QString>

// Direct capture through the freedesktop desktop portal: the one screenshot interface that
// works on Wayland desktops (GNOME, KDE, wlroots), on X11 and from sandboxed packages. The
// portal shows its own area selection and answers on the session bus. Main thread only.

/// The object path on which the portal answers a request made with `token` by the connection
/// whose unique bus name is `sender` (":1.42" becomes "1_42").
[[nodiscard]] QString portalRequestPath(const QString& sender, const QString& token);

/// Whether the session bus has a desktop portal running or can start one. Asks only the bus
/// itself, which answers at once; no portal is started by asking.
[[nodiscard]] bool portalAvailable();

/// Copies the screenshot the portal answered with, a file:// URI, to `destination`. Throws
/// Error for any other kind of URI and when the copy fails; the portal's file stays where it
/// is, as it may lie in a folder the user keeps.
void copyPortalFile(const QString& uri, const QString& destination);

/// org.freedesktop.portal.Screenshot.Screenshot, asked interactively. Waits for the answer
/// without blocking: the user may take a minute over the selection.
class PortalCaptureCommand : public CaptureCommand {
public:
    PortalCaptureCommand();
    /// Withdraws the requests still waiting, so the portal closes its dialog; their `ended`
    /// never comes.
    ~PortalCaptureCommand() override;

    /// Throws Error only when there is no session bus; everything the portal answers,
    /// errors included, comes through `ended`.
    void start(const QString& destination, CaptureEnded ended) override;

private:
    QObject m_requests; ///< parent of the requests waiting for their answer
    quint64 m_count = 0;
};
