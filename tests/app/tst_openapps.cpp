/*
 * Checks how application buttons are chosen, named and started, against a small desktop built in a
 * temporary folder. initTestCase() writes desktop entries whose programs are shell scripts and
 * points GIO at them before its first lookup. Starting such a program leaves its arguments in the
 * log folder, where recorded() reads them, while RecordingLauncher notes launches and web pages
 * inside the test process. init() empties the log before each run, so a record belongs to the row
 * that waits for it. shownNames() uses FakeLauncher with made-up installations instead.
 */
#include "fakes.h"
#include "openapps.h"
#include "testenv.h"

#include "launcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// openApp_data() keeps whole OpenApp values in a column, which Qt Test stores by metatype. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(OpenApp)

namespace {

// The real launcher, except that web pages are recorded instead of opening a browser, and
// every launch is noted so that "nothing started" can be checked without waiting.
class RecordingLauncher : public GioLauncher {
public:
    // Noted before the real launch, so an attempt that fails is in the list too. The rows with an
    // uninstalled program expect no such attempt.
    bool launch(const QString& app, const std::optional<QString>& file) override {
        launched << app;
        return GioLauncher::launch(app, file);
    }
    bool openUrl(const QUrl& url) override {
        urls << url;
        return true;
    }
    QStringList launched;
    QList<QUrl> urls;
};

// A failed QVERIFY marks the test as failed but returns from this helper only; the caller goes on.
void writeFile(const QString& path, const QByteArray& text,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

class OpenAppsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_log;    // where the fake programs record their arguments
    QString m_picked; // files the user might pick as the "Other" application

    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }

    // An executable that writes its argument count and arguments, a line each, to log/tag.
    QString program(const QString& tag) {
        const QString bin = path(u"bin/"_s + tag);
        const QString out = m_log + u'/' + tag;
        // The count comes first because printf writes one empty line when there are no arguments:
        // none gives "0" and an empty line, one argument "a b" gives "1" and "a b". The script
        // writes to a .part file and renames it, so a reader polling the log never finds half a
        // record.
        writeFile(bin,
                  "#!/bin/sh\n{ echo $#; printf '%s\\n' \"$@\"; } > '" + QFile::encodeName(out) +
                      ".part'\nmv '" + QFile::encodeName(out) + ".part' '" +
                      QFile::encodeName(out) + "'\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return bin;
    }

    // `exec` goes in as written, so a path with spaces has to come already quoted, with its field
    // codes after it.
    void entry(const QString& file, const QString& name, const QString& exec) {
        writeFile(file, "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() +
                            "\nExec=" + exec.toUtf8() + "\n");
    }

    // The arguments the program `tag` was started with, once it has run.
    QStringList recorded(const QString& tag) {
        QFile file(m_log + u'/' + tag);
        // The marker tells a program that has not finished from one started without arguments,
        // which gives an empty list; QTRY_COMPARE keeps asking until the record is there.
        if (!file.open(QIODevice::ReadOnly))
            return {u"(not run)"_s};
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // The count cuts off the empty piece after the last line break: "1", "a b" and "" become
        // just "a b" through mid(1, 1). Arguments must not contain line breaks themselves.
        return lines.mid(1, lines.value(0).toInt());
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void chosenSet_data();
    void chosenSet();
    void openButtons_data();
    void openButtons();
    void otherApp_data();
    void otherApp();
    void appName_data();
    void appName();
    void openApp_data();
    void openApp();
    void shownNames_data();
    void shownNames();
    void installedApps();
};

void OpenAppsTest::initTestCase() {
    QVERIFY(m_root.isValid());
    for (const char* sub : {"share/applications", "bin", "log", "picked/Folder.app"})
        QVERIFY(QDir(m_root.path()).mkpath(QString::fromLatin1(sub)));
    m_log = path(u"log"_s);
    m_picked = path(u"picked"_s);

    // GIO reads the data folders once, at its first lookup: only these entries exist for it.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(path(u"share"_s)));
    const QString apps = path(u"share/applications/"_s);
    const auto run = [&](const QString& tag, const QString& args = {}) {
        return u'"' + program(tag) + u'"' + args;
    };
    // %f takes one file and %U any number of addresses, so both entries can accept an image; an
    // empty argument list later shows that none was passed.
    entry(apps + u"org.gnome.eog.desktop"_s, u"Image Viewer"_s, run(u"eog"_s, u" %f"_s));
    entry(apps + u"libreoffice-impress.desktop"_s, u"Impress"_s, run(u"impress"_s, u" %U"_s));
    entry(apps + u"chat.second.desktop"_s, u"Second"_s, run(u"second"_s));
    entry(apps + u"chat.third.desktop"_s, u"Third"_s, run(u"third"_s));
    // bin/uninstalled is never written, so this entry names a program that does not exist.
    entry(apps + u"chat.gone.desktop"_s, u"Gone"_s, path(u"bin/uninstalled"_s));
    // NoDisplay keeps it out of menus; installedApps() expects it to be absent although its
    // program exists.
    writeFile(apps + u"settings.panel.desktop"_s,
              "[Desktop Entry]\nType=Application\nName=A Panel\nNoDisplay=true\nExec=" +
                  run(u"panel"_s).toUtf8() + "\n");

    // It lies outside share/applications, so it is reached by path only, and its file name differs
    // from its Name, so a test can tell which of the two was used.
    entry(m_picked + u"/My Tool.desktop"_s, u"Picked Tool"_s, run(u"picked"_s));
    writeFile(m_picked + u"/broken.desktop"_s, "not a desktop entry\n");
    // The copy keeps the executable permission and the log path written into the script, so it
    // still records under "fakeapp".
    QVERIFY(QFile::copy(program(u"fakeapp"_s), m_picked + u"/fakeapp.sh"_s));
    writeFile(m_picked + u"/notes.txt"_s, "plain text\n");
}

// Qt Test calls this before each data row too. Without it, recorded() could return the arguments
// left by an earlier row that used the same program.
void OpenAppsTest::init() {
    QDir log(m_log);
    for (const QString& name : log.entryList(QDir::Files))
        QVERIFY(log.remove(name));
}

void OpenAppsTest::chosenSet_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("default choice")
        << u"Claude,ChatGPT,Preview"_s << QStringList{u"Claude"_s, u"ChatGPT"_s, u"Preview"_s};
    QTest::newRow("empty pieces dropped")
        << u",Claude,,ChatGPT,"_s << QStringList{u"Claude"_s, u"ChatGPT"_s};
    QTest::newRow("empty choice") << QString() << QStringList{};
    QTest::newRow("spaces and case kept")
        << u" Claude,claude,Preview "_s << QStringList{u" Claude"_s, u"claude"_s, u"Preview "_s};
}

void OpenAppsTest::chosenSet() {
    QFETCH(QString, shown);
    QFETCH(QStringList, expected);
    // Compared as sets, so order does not matter here. The :: reaches the function under test,
    // which the member of the same name hides.
    QCOMPARE(::chosenSet(shown), QSet<QString>(expected.begin(), expected.end()));
}

void OpenAppsTest::openButtons_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("other"); // "@" stands for the folder of picked files
    QTest::addColumn<QStringList>("expected");
    // The five built-in names stand in reverse of the expected order, so the row using them passes
    // only if the table decides the order.
    const QString all = u"Keynote,Preview,Gemini,ChatGPT,Claude,Other"_s;
    QTest::newRow("table order, not choice order")
        << u"Preview,Claude"_s << QString() << QStringList{u"Claude"_s, u"Preview"_s};
    QTest::newRow("doubled and trailing commas")
        << u"Claude,,ChatGPT,"_s << QString() << QStringList{u"Claude"_s, u"ChatGPT"_s};
    // A usable path is not enough: without "Other" in the choice it adds no button.
    QTest::newRow("empty choice") << QString() << u"@/My Tool.desktop"_s << QStringList{};
    QTest::newRow("padded or lower-case names match nothing")
        << u" Claude,preview,Keynote"_s << QString() << QStringList{u"Keynote"_s};
    QTest::newRow("Other without a path")
        << u"Claude,Other"_s << QString() << QStringList{u"Claude"_s};
    // This row and the three after it give a path that cannot be started; "Other" then yields no
    // button and the remaining choice stays.
    QTest::newRow("Other with a missing path")
        << u"Claude,Other"_s << u"@/Gone.desktop"_s << QStringList{u"Claude"_s};
    QTest::newRow("Other with a folder")
        << u"Claude,Other"_s << u"@/Folder.app"_s << QStringList{u"Claude"_s};
    QTest::newRow("Other with a broken desktop file")
        << u"Claude,Other"_s << u"@/broken.desktop"_s << QStringList{u"Claude"_s};
    QTest::newRow("Other with a file that is not executable")
        << u"Claude,Other"_s << u"@/notes.txt"_s << QStringList{u"Claude"_s};
    QTest::newRow("Other not chosen")
        << u"Claude"_s << u"@/My Tool.desktop"_s << QStringList{u"Claude"_s};
    QTest::newRow("all five and Other make six")
        << all << u"@/My Tool.desktop"_s
        << QStringList{u"Claude"_s,  u"ChatGPT"_s, u"Gemini"_s,
                       u"Preview"_s, u"Keynote"_s, u"Picked Tool"_s};
}

void OpenAppsTest::openButtons() {
    QFETCH(QString, shown);
    QFETCH(QString, other);
    QFETCH(QStringList, expected);
    QStringList names;
    for (const OpenApp& app : ::openButtons(shown, other.replace(u"@"_s, m_picked), GioLauncher()))
        names << app.name;
    QCOMPARE(names, expected);
}

void OpenAppsTest::otherApp_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    QTest::newRow("desktop file") << u"My Tool.desktop"_s << u"Picked Tool"_s << u"picked"_s;
    QTest::newRow("executable") << u"fakeapp.sh"_s << u"fakeapp"_s << u"fakeapp"_s;
}

// The user's own application becomes the last button and is started without the image.
void OpenAppsTest::otherApp() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, tag);
    const QString other = m_picked + u'/' + file;
    const QList<OpenApp> buttons = ::openButtons(u"Other,Preview"_s, other, GioLauncher());
    QCOMPARE(buttons.size(), 2);
    // The path itself serves as the only identifier, and there is no web page to fall back on.
    QCOMPARE(buttons.last(), (OpenApp{name, {other}, std::nullopt, false}));

    RecordingLauncher launcher;
    ::openApp(buttons.last(), m_picked + u"/notes.txt"_s, launcher);
    QCOMPARE(launcher.launched, QStringList{other});
    // An image was offered, so an empty list proves it was not handed on; "(not run)" would not
    // equal it. The program runs as a separate process, hence the polling.
    QTRY_COMPARE(recorded(tag), QStringList{});
}

void OpenAppsTest::appName_data() {
    QTest::addColumn<QString>("path"); // "@" stands for the folder of picked files
    QTest::addColumn<QString>("expected");
    QTest::newRow("desktop file: its Name") << u"@/My Tool.desktop"_s << u"Picked Tool"_s;
    QTest::newRow("broken desktop file: its file name") << u"@/broken.desktop"_s << u"broken"_s;
    QTest::newRow("executable: without the extension") << u"@/fakeapp.sh"_s << u"fakeapp"_s;
    QTest::newRow("only the last extension goes") << u"/opt/Tool-1.2.AppImage"_s << u"Tool-1.2"_s;
    QTest::newRow("application folder with a trailing slash")
        << u"/Applications/Some App.app/"_s << u"Some App"_s;
}

void OpenAppsTest::appName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::appName(path.replace(u"@"_s, m_picked), GioLauncher()), expected);
}

void OpenAppsTest::openApp_data() {
    QTest::addColumn<OpenApp>("app");
    QTest::addColumn<QString>("image"); // empty: no prepared file
    QTest::addColumn<QString>("launched");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QUrl>>("urls");

    // Takes the entry from the real table, so the rows using it check the identifiers and
    // addresses openApps() holds. A name not found gives an empty OpenApp.
    const auto table = [](const QString& name) {
        for (const OpenApp& app : openApps()) {
            if (app.name == name)
                return app;
        }
        return OpenApp{};
    };
    const QString web = u"https://chat.example.com/new"_s;
    // Quotes, spaces and a command substitution reach the viewer as one plain argument.
    const QString image = m_root.path() + u"/drag/it's \"snap\" $(touch pwned).jpg"_s;

    // chat.missing has no entry; chat.second and chat.third both have one, and only the first of
    // them may start.
    QTest::newRow("first installed identifier wins")
        << OpenApp{u"Chat"_s, {u"chat.missing"_s, u"chat.second"_s, u"chat.third"_s}, web, false}
        << QString() << u"chat.second"_s << u"second"_s << QStringList{} << QList<QUrl>{};
    QTest::newRow("entry whose program is gone is skipped")
        << OpenApp{u"Chat"_s, {u"chat.gone"_s, u"chat.third"_s}, web, false} << QString()
        << u"chat.third"_s << u"third"_s << QStringList{} << QList<QUrl>{};
    QTest::newRow("nothing installed: web page")
        << OpenApp{u"Chat"_s, {u"chat.missing"_s, u"chat.gone"_s}, web, false} << QString()
        << QString() << QString() << QStringList{} << QList<QUrl>{QUrl(web)};
    QTest::newRow("Claude without its app: web page")
        << table(u"Claude"_s) << QString() << QString() << QString() << QStringList{}
        << QList<QUrl>{QUrl(u"https://claude.ai/new"_s)};
    QTest::newRow("Gemini: always its web page")
        << table(u"Gemini"_s) << image << QString() << QString() << QStringList{}
        << QList<QUrl>{QUrl(u"https://gemini.google.com/app"_s)};
    QTest::newRow("nothing installed, no web page: nothing")
        << OpenApp{u"Slides"_s, {u"chat.missing"_s}, std::nullopt, false} << QString() << QString()
        << QString() << QStringList{} << QList<QUrl>{};
    // The unclosed bracket makes the QUrl invalid. The recorder would note any call, so the empty
    // list shows that openUrl() was not reached.
    QTest::newRow("invalid web address: nothing")
        << OpenApp{u"Chat"_s, {}, u"https://[chat.example.com/new"_s, false} << QString()
        << QString() << QString() << QStringList{} << QList<QUrl>{};
    // The image does not exist on disk; the script only records the name it is given.
    QTest::newRow("Preview stand-in opens the prepared file")
        << table(u"Preview"_s) << image << u"org.gnome.eog"_s << u"eog"_s << QStringList{image}
        << QList<QUrl>{};
    QTest::newRow("Preview stand-in without a file is only started")
        << table(u"Preview"_s) << QString() << u"org.gnome.eog"_s << u"eog"_s << QStringList{}
        << QList<QUrl>{};
    QTest::newRow("Keynote stand-in is not given the file")
        << table(u"Keynote"_s) << image << u"libreoffice-impress"_s << u"impress"_s << QStringList{}
        << QList<QUrl>{};
}

void OpenAppsTest::openApp() {
    QFETCH(OpenApp, app);
    QFETCH(QString, image);
    QFETCH(QString, launched);
    QFETCH(QString, tag);
    QFETCH(QStringList, arguments);
    QFETCH(QList<QUrl>, urls);

    RecordingLauncher launcher;
    ::openApp(app, image.isEmpty() ? std::nullopt : std::optional(image), launcher);
    QCOMPARE(launcher.launched, launched.isEmpty() ? QStringList{} : QStringList{launched});
    QCOMPARE(launcher.urls, urls);
    // Rows without a tag start no program, so there is nothing to wait for.
    if (!tag.isEmpty())
        QTRY_COMPARE(recorded(tag), arguments);
    // Had a shell expanded the image's name, its touch would have left this file in the current
    // directory. The check follows the wait above, when the viewer has already run.
    QVERIFY(!QFile::exists(QDir::currentPath() + u"/pwned"_s));
}

// What "Select…" offers: the entries a menu shows, by name, each with the file the launcher
// takes; not one marked to stay out of menus, not one whose program is gone.
void OpenAppsTest::installedApps() {
    const QString apps = path(u"share/applications/"_s);
    // Sorted by name, not by file name; "Gone" and "A Panel", whose entries lie in the same
    // folder, must not appear. The third field is expected empty for entries that carry only Type,
    // Name and Exec.
    QList<InstalledApp> expected{{u"Image Viewer"_s, apps + u"org.gnome.eog.desktop"_s, QString()},
                                 {u"Impress"_s, apps + u"libreoffice-impress.desktop"_s, QString()},
                                 {u"Second"_s, apps + u"chat.second.desktop"_s, QString()},
                                 {u"Third"_s, apps + u"chat.third.desktop"_s, QString()}};
    QCOMPARE(::installedApps(), expected);
    for (const InstalledApp& app : expected)
        QCOMPARE(::appName(app.file, GioLauncher()), app.name);
}

using Apps = QHash<QString, QString>;

// Each row describes an installation of its own as identifiers and names, so the entries under
// share/applications play no part here.
void OpenAppsTest::shownNames_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<Apps>("apps");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("missing"); // empty: nothing missing

    QTest::newRow("viewer: the desktop entry's Name")
        << u"Preview"_s << Apps{{u"org.gnome.Loupe"_s, u"Loupe"_s}} << u"Loupe"_s << QString();
    // A QHash keeps no order, so the preference for org.gnome.eog has to come from the table.
    QTest::newRow("viewer: the one openApp starts, the desktops' own first")
        << u"Preview"_s
        << Apps{{u"org.kde.gwenview"_s, u"Gwenview"_s}, {u"org.gnome.eog"_s, u"Image Viewer"_s}}
        << u"Image Viewer"_s << QString();
    // The program is installed, so nothing is missing, but with an empty Name the general label is
    // shown.
    QTest::newRow("viewer: an entry without a Name")
        << u"Preview"_s << Apps{{u"ristretto"_s, QString()}} << u"Image Viewer"_s << QString();
    QTest::newRow("viewer: none")
        << u"Preview"_s << Apps{} << u"Image Viewer"_s
        << u"No image viewer is installed. Install one, for example the package eog, gwenview or "
           "ristretto."_s;
    QTest::newRow("presentations: Flatpak Impress")
        << u"Keynote"_s
        << Apps{{u"org.libreoffice.LibreOffice.impress"_s, u"LibreOffice Impress"_s}}
        << u"LibreOffice Impress"_s << QString();
    QTest::newRow("presentations: none")
        << u"Keynote"_s << Apps{} << u"Impress"_s
        << u"LibreOffice Impress is not installed. Install the package libreoffice-impress."_s;
    QTest::newRow("chat app without its client: its web page, nothing missing")
        << u"Claude"_s << Apps{} << u"Claude"_s << QString();
}

void OpenAppsTest::shownNames() {
    QFETCH(QString, entry);
    QFETCH(Apps, apps);
    QFETCH(QString, name);
    QFETCH(QString, missing);
    OpenApp app;
    // An entry name not in the table leaves `app` empty, and the comparison of app.name at the end
    // then fails.
    for (const OpenApp& known : openApps())
        if (known.name == entry)
            app = known;
    const FakeLauncher launcher(apps);
    QCOMPARE(::shownName(app, launcher), name);
    QCOMPARE(::missingNote(app, launcher).value_or(QString()), missing);
    QCOMPARE(app.name, entry); // stored choices keep naming it as before
}

LARKSPINDLE_WIDGET_TEST_MAIN(OpenAppsTest)
#include "tst_openapps.moc"
