/*
 * Fills a list with applications and lets the user narrow it by typing. Each row carries its
 * application's file path as item data; activating a row or pressing Select passes that path to
 * choose(), which stores it and accepts the dialog. Typing runs filter(), which hides rows and
 * moves the current row, and that move in turn switches the Select button on or off.
 */
#include "appchooser.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

QIcon appIcon(const QString& icon) {
    if (icon.isEmpty())
        return {};
    // The file is looked for first, so that a missing image gives a null icon, which the list
    // below replaces with its placeholder.
    if (QFileInfo(icon).isAbsolute())
        return QFileInfo::exists(icon) ? QIcon(icon) : QIcon();
    // The prefix is cut off and the rest split at spaces: ". GThemedIcon a b" gives a and b, tried
    // in that order. A plain name becomes a list of one.
    const QLatin1StringView themed(". GThemedIcon ");
    const QStringList names = icon.startsWith(themed)
                                  ? icon.mid(themed.size()).split(u' ', Qt::SkipEmptyParts)
                                  : QStringList{icon};
    for (const QString& name : names) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}

AppChooser::AppChooser(QList<InstalledApp> apps, QWidget* parent)
    : QDialog(parent)
    , m_apps(std::move(apps))
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this)) {
    setWindowTitle(u"Select an Application"_s);
    m_search->setPlaceholderText(u"Search"_s);
    m_search->setAccessibleName(u"Search applications"_s);
    m_search->setClearButtonEnabled(true);
    m_list->setAccessibleName(u"Applications"_s);
    m_list->setIconSize(QSize(24, 24));
    m_list->setUniformItemSizes(true);
    // A placeholder for entries without an icon keeps the names in one column.
    const QIcon blank = QIcon::fromTheme(u"application-x-executable"_s);
    for (const InstalledApp& app : std::as_const(m_apps)) {
        const QIcon icon = appIcon(app.icon);
        auto* item = new QListWidgetItem(icon.isNull() ? blank : icon, app.name, m_list);
        item->setData(Qt::UserRole, app.file);
        item->setToolTip(app.file);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_select = buttons->addButton(u"Select"_s, QDialogButtonBox::AcceptRole);
    m_select->setEnabled(false);
    m_select->setDefault(true);
    QPushButton* program = buttons->addButton(u"Other Program…"_s, QDialogButtonBox::ActionRole);

    connect(m_search, &QLineEdit::textChanged, this, &AppChooser::filter);
    // filter() hides rows before it moves the current one, so isHidden() is up to date here. No
    // match arrives as a null item and switches Select off.
    connect(m_list, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { m_select->setEnabled(item && !item->isHidden()); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
    // The accept role alone does not close the dialog, as the box's accepted signal is not
    // connected; choose() does that.
    connect(m_select, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = m_list->currentItem())
            choose(item->data(Qt::UserRole).toString());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(program, &QPushButton::clicked, this, &AppChooser::programRequested);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(420, 480);
    m_search->setFocus();
}

void AppChooser::choose(const QString& path) {
    // An empty path changes nothing and leaves the dialog open. Otherwise the path is stored
    // before accept(), so a listener can already read chosen().
    if (path.isEmpty())
        return;
    m_chosen = path;
    accept();
}

void AppChooser::filter(const QString& text) {
    // A blank search becomes empty, which each name contains, so the whole list shows.
    const QString wanted = text.trimmed();
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const bool shown = item->text().contains(wanted, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    // Return takes the first match, as in a launcher's search.
    m_list->setCurrentItem(first);
}
