#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

/// The application's one instance in the user's session: the first launch owns the name
/// `busName` on the session bus and answers the standard org.freedesktop.Application interface
/// there (`objectPath`); a later launch hands its files to it and ends. Without a session bus
/// every launch runs on its own.
class Instance : public QObject {
    Q_OBJECT

public:
    /// The application ID, as the desktop entry is named.
    static constexpr const char* busName = "org.example.Larkspindle";
    static constexpr const char* objectPath = "/org/example/Larkspindle";

    /// What a launch does.
    enum class Role {
        first,   ///< owns the name now: run, and take what later launches hand over
        running, ///< another instance owns the name: hand over to it
        alone,   ///< no session bus: run without one
    };

    /// Asks the session bus for the name; needs a QCoreApplication. The interface is in place
    /// before the name is, so a launch that finds the name finds someone to answer.
    explicit Instance(QObject* parent = nullptr);

    [[nodiscard]] Role role() const { return m_role; }

    /// What the desktop told this launch, from the environment at its start (Qt takes the
    /// startup ID out of it).
    struct Launch {
        QString activationToken; ///< XDG_ACTIVATION_TOKEN (Wayland)
        QString startupId;       ///< DESKTOP_STARTUP_ID (X11 startup notification)

        [[nodiscard]] static Launch fromEnvironment();
    };

    /// Hands `files` (absolute paths; none: just come to the front) to the running instance,
    /// with the launch's tokens. Empty when it took them; otherwise why not.
    [[nodiscard]] static QString handOver(const QStringList& files, const Launch& launch);

    /// The file: URI of an absolute path, with its name's bytes as they are on disk.
    [[nodiscard]] static QString uriOf(const QString& path);

Q_SIGNALS:
    /// A later launch asks for the window, with these files (local paths, in their order;
    /// none for a plain launch). `token` is its Wayland activation token, empty without one.
    void requested(const QStringList& files, const QString& token);

private:
    Role m_role = Role::alone;
};
