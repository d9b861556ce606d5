#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class QSettings;

// The per-user key-value stores. Each Preferences object is a fresh view of its store, so it
// sees changes made by other objects and other processes up to its creation; make one where it
// is needed, on any thread, and let it go (it writes pending changes when destroyed).

/// Which store a key lives in: the app's own ($XDG_CONFIG_HOME/Larkspindle/Larkspindle.ini),
/// or the screenshot tool's, kept as screencapture.conf beside it.
enum class Store { own, screenCapture };

class Preferences {
public:
    explicit Preferences(Store store = Store::own);
    ~Preferences();
    Preferences(Preferences&&) noexcept;
    Preferences& operator=(Preferences&&) noexcept;

    /// The stored value, or nothing when the key is absent (so a stored false is told apart).
    [[nodiscard]] std::optional<QVariant> value(QAnyStringView key) const;
    /// The stored text, or nothing when the key is absent or holds no text.
    [[nodiscard]] std::optional<QString> string(QAnyStringView key) const;
    /// The stored boolean, or nothing when the key is absent or holds something else.
    /// "true"/"false" and "1"/"0" count, in any letter case.
    [[nodiscard]] std::optional<bool> boolean(QAnyStringView key) const;

    void setString(QAnyStringView key, const QString& value);
    void setBool(QAnyStringView key, bool value);
    void remove(QAnyStringView key);

    /// Writes pending changes to disk now and picks up changes made by others, so another
    /// program reading the store sees the new value at once.
    void sync();

    /// The store's file.
    [[nodiscard]] QString fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

/// A key of the table below: its stored name, its store and what it reads as when absent.
struct StringKey {
    QLatin1StringView name;
    Store store;
    QLatin1StringView fallback;
};
struct BoolKey {
    QLatin1StringView name;
    Store store;
    bool fallback;
};

// Every preference the app reads or writes.
namespace keys {
/// Absolute folder for prepared files; empty means home/Attach.
inline constexpr StringKey outDir{QLatin1StringView("outDir"), Store::own, {}};
inline constexpr BoolKey trashOriginal{QLatin1StringView("trashOriginal"), Store::own, false};
inline constexpr BoolKey directCapture{QLatin1StringView("directCapture"), Store::own, false};
/// Application names separated by commas.
inline constexpr StringKey openApps{QLatin1StringView("openApps"), Store::own,
                                    QLatin1StringView("Claude,ChatGPT,Preview")};
/// File path of the application chosen for "Other"; empty when none is chosen.
inline constexpr StringKey otherApp{QLatin1StringView("otherApp"), Store::own, {}};
/// Set once the user confirmed the first move of a listed file to the Trash; never reset.
inline constexpr BoolKey trashWarned{QLatin1StringView("trashWarned"), Store::own, false};
/// The screenshot tool's folder, may begin with "~"; absence matters, see shotsDir().
inline constexpr StringKey location{QLatin1StringView("location"), Store::screenCapture, {}};
inline constexpr BoolKey showThumbnail{QLatin1StringView("show-thumbnail"), Store::screenCapture,
                                       true};
} // namespace keys

/// The key's value, or its fallback when absent (or, for a boolean, not a boolean).
[[nodiscard]] QString read(const StringKey& key);
[[nodiscard]] bool read(const BoolKey& key);

/// Stores the value and writes it to disk at once.
void write(const StringKey& key, const QString& value);
void write(const BoolKey& key, bool value);

/// Tells the views that a preference may have changed: one object per run, made by the
/// application and handed to every window that shows a preference, so a change made in one
/// window (through write() here) shows in the others at once. Changes by other processes are
/// seen through a watch on the stores' folder, a moment later.
class PreferenceStore : public QObject {
    Q_OBJECT

public:
    explicit PreferenceStore(QObject* parent = nullptr);

    [[nodiscard]] QString read(const StringKey& key) const { return ::read(key); }
    [[nodiscard]] bool read(const BoolKey& key) const { return ::read(key); }

    /// Stores the value, writes it to disk and signals changed().
    void write(const StringKey& key, const QString& value);
    void write(const BoolKey& key, bool value);

Q_SIGNALS:
    /// Some preference may have a new value; read again what is shown.
    void changed();

private:
    QFileSystemWatcher* m_watcher;
};
