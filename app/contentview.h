#pragma once

#include "openapps.h"

#include <QButtonGroup>
#include <QList>
#include <QSplitter>
#include <QWidget>

class ImageList;
class Model;
class PreferenceStore;
class PreviewArea;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class Spinner;

/// Which of the three arrangements of the toolbar's second row fits `width` points without
/// squeezing anything: 1, one line with long labels; 2, the Open buttons on a line of their
/// own; 3, the same with short labels (also when nothing fits). Widths are natural widths in
/// points; `openLong` is the whole row of Open buttons with long labels, 0 when there is none.
/// The short labels are the last resort, so their width decides nothing.
[[nodiscard]] int arrangementFor(int width, int trash, int save, int openLong);

/// The toolbar's second row: "Trash original", "Save and copy" and the Open buttons, in the
/// first of the three arrangements that fits its width.
class SaveRow : public QWidget {
    Q_OBJECT

public:
    explicit SaveRow(QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* trash() const { return m_trash; }
    [[nodiscard]] QPushButton* save() const { return m_save; }
    /// The Open buttons with the labels shown now, in order.
    [[nodiscard]] QList<QPushButton*> openButtons() const;
    /// 1, 2 or 3, as arrangementFor() chose for the current width.
    [[nodiscard]] int arrangement() const { return m_arrangement; }

    /// Rebuilds the Open buttons, named as `launcher` finds the programs; `pressed` is called
    /// with the entry of a pressed button.
    void setApps(const QList<OpenApp>& apps, const Launcher& launcher,
                 const std::function<void(const OpenApp&)>& pressed);
    /// Enables each Open button by its entry; one whose program is missing stays disabled.
    void enableApps(const std::function<bool(const OpenApp&)>& enabled);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The button's whole label, which its text shortens when the row is too narrow.
    static constexpr const char* fullTextProperty = "fullText";
    static void setLabel(QPushButton* button, const QString& text);
    [[nodiscard]] static QString fullText(const QPushButton* button);
    /// Widths of the button with its whole label, and with the least of it shown.
    [[nodiscard]] static int naturalWidth(const QPushButton* button);
    [[nodiscard]] static int leastWidth(const QPushButton* button);
    /// Shortens the widest labels of `buttons` until the row fits `width`.
    void fit(const QList<QPushButton*>& buttons, int width);
    [[nodiscard]] int rowWidth(const QList<QPushButton*>& buttons) const;
    [[nodiscard]] static int naturalRowWidth(const QList<QPushButton*>& buttons);
    [[nodiscard]] int lineHeight() const;
    [[nodiscard]] int choose(int width) const;
    void relayout();

    QCheckBox* m_trash;
    QPushButton* m_save;
    QList<OpenApp> m_apps;
    QList<bool> m_missing; ///< per entry: its program is not installed and it has no web page
    QList<QPushButton*> m_long;
    QList<QPushButton*> m_short;
    int m_arrangement = 1;
};

/// The main window's content: the recent images on the left; on the right the edit row, the
/// preview with the editor canvas, the toolbar and the status line. Every control reads and
/// changes `model` and the preferences of `prefs`, and follows their changes from elsewhere.
class ContentView : public QSplitter {
    Q_OBJECT

public:
    /// Its parts are found by object name: "list", "editor", "preview", "editRow",
    /// "clearMarkup", "rotate", "tools", "capture", "enhance", "jpeg", "maxEdge", "snaps",
    /// "settings", "saveRow", "status" and "waiting".
    ContentView(Model* model, PreferenceStore* prefs, QWidget* parent = nullptr);

    /// Return: "Save and copy", unless a text mark is being typed or there is nothing to save.
    void saveByKey();
    /// Escape: steps back one stage of the crop with the transition.
    void cancelByKey();

    /// A dropped file: the first of `urls` becomes the current image, unless it is a prepared
    /// drag-out file coming back or not a local file.
    void dropped(const QList<QUrl>& urls);

Q_SIGNALS:
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildEditRow();
    QWidget* buildToolbar();
    void showModel();
    void showPrefs();
    void openSnaps();

    Model* m_model;
    PreferenceStore* m_prefs;
    ImageList* m_list;
    QWidget* m_editor;
    QWidget* m_editRow = nullptr;
    QPushButton* m_clear = nullptr;
    QToolButton* m_rotate = nullptr;
    QButtonGroup* m_tools = nullptr;
    PreviewArea* m_preview = nullptr;
    QToolButton* m_capture = nullptr;
    QCheckBox* m_enhance = nullptr;
    QCheckBox* m_jpeg = nullptr;
    QComboBox* m_maxEdge = nullptr;
    QToolButton* m_snaps = nullptr;
    QToolButton* m_settings = nullptr;
    SaveRow* m_saveRow = nullptr;
    QLabel* m_status = nullptr;
    Spinner* m_waiting = nullptr;
    QString m_shownApps; ///< the "openApps" and "otherApp" values the Open buttons were built for
};
