/*
 * Keeps settings in two INI files that share one folder, opening a short-lived Preferences object
 * for each access. The free read() and write() functions build one for the key's store, and the
 * typed getters return nothing for a value of the wrong kind, so that read() supplies the
 * fallback. PreferenceStore wraps these functions and adds changed(), raised after its own writes
 * and by a watch on the folder.
 */
#include "preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace {

std::unique_ptr<QSettings> ownSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, u"Larkspindle"_s,
                                       u"Larkspindle"_s);
}

// QSettings fixes its user folder on first use as well, so keeping the path is no loss.
const QString& screenCapturePath() {
    static const QString path =
        QFileInfo(ownSettings()->fileName()).dir().filePath(u"screencapture.conf"_s);
    return path;
}

} // namespace

Preferences::Preferences(Store store)
    : m_settings(store == Store::own
                     ? ownSettings()
                     : std::make_unique<QSettings>(screenCapturePath(), QSettings::IniFormat)) {}

// Defaulted here rather than in the header, because unique_ptr needs the complete QSettings type
// to delete it.
Preferences::~Preferences() = default;
Preferences::Preferences(Preferences&&) noexcept = default;
Preferences& Preferences::operator=(Preferences&&) noexcept = default;

std::optional<QVariant> Preferences::value(QAnyStringView key) const {
    QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

std::optional<QString> Preferences::string(QAnyStringView key) const {
    const QVariant v = m_settings->value(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::QStringList:
        // An INI line written by hand, like "location=~/Shots, 2024", reads as a list.
        return v.toStringList().join(u", "_s);
    default:
        return std::nullopt;
    }
}

std::optional<bool> Preferences::boolean(QAnyStringView key) const {
    const QVariant v = m_settings->value(key);
    // A boolean set earlier in this process can still come back as a Bool; one parsed from the INI
    // file is text and is matched below.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true"_s || text == u"1"_s)
        return true;
    if (text == u"false"_s || text == u"0"_s)
        return false;
    return std::nullopt;
}

void Preferences::setString(QAnyStringView key, const QString& value) {
    m_settings->setValue(key, value);
}

void Preferences::setBool(QAnyStringView key, bool value) {
    m_settings->setValue(key, value);
}

void Preferences::remove(QAnyStringView key) {
    m_settings->remove(key);
}

void Preferences::sync() {
    m_settings->sync();
}

QString Preferences::fileName() const {
    return m_settings->fileName();
}

// A stored empty string counts as present and is returned as it is; the fallback covers only an
// absent or non-text value.
QString read(const StringKey& key) {
    return Preferences(key.store).string(key.name).value_or(QString(key.fallback));
}

bool read(const BoolKey& key) {
    return Preferences(key.store).boolean(key.name).value_or(key.fallback);
}

void write(const StringKey& key, const QString& value) {
    Preferences store(key.store);
    store.setString(key.name, value);
    store.sync();
}

void write(const BoolKey& key, bool value) {
    Preferences store(key.store);
    store.setBool(key.name, value);
    store.sync();
}

PreferenceStore::PreferenceStore(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this)) {
    // QSettings replaces its file on every write, so the folder is watched, not the file.
    const QString folder = QFileInfo(screenCapturePath()).absolutePath();
    // QFileSystemWatcher cannot watch a folder that does not exist, so it is made first.
    QDir().mkpath(folder);
    m_watcher->addPath(folder);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &PreferenceStore::changed);
}

// The :: selects the free function; without it the call would resolve to this method and recurse.
// The folder watch may raise changed() again for the same write, so slots must tolerate repeats.
void PreferenceStore::write(const StringKey& key, const QString& value) {
    ::write(key, value);
    Q_EMIT changed();
}

void PreferenceStore::write(const BoolKey& key, bool value) {
    ::write(key, value);
    Q_EMIT changed();
}
