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
/// points; `openLong` and `openShort` are the whole row of Open buttons, 0 when there is none.
[[nodiscard]] int arrangementFor(int width, int trash, int save, int openLong, int openShort);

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

    /// Rebuilds the Open buttons; `pressed` is called with the entry of a pressed button.
    void setApps(const QList<OpenApp>& apps, const std::function<void(const OpenApp&)>& pressed);
    /// Enables each Open button by its entry.
    void enableApps(const std::function<bool(const OpenApp&)>& enabled);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int rowWidth(const QList<QPushButton*>& buttons) const;
    [[nodiscard]] int lineHeight() const;
    [[nodiscard]] int choose(int width) const;
    void relayout();

    QCheckBox* m_trash;
    QPushButton* m_save;
    QList<OpenApp> m_apps;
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
    ContentView(Model* model, PreferenceStore* prefs, QWidget* parent = nullptr);

    [[nodiscard]] ImageList* list() const { return m_list; }
    [[nodiscard]] QWidget* editor() const { return m_editor; }
    [[nodiscard]] PreviewArea* preview() const { return m_preview; }
    [[nodiscard]] QWidget* editRow() const { return m_editRow; }
    [[nodiscard]] QPushButton* clearMarkup() const { return m_clear; }
    [[nodiscard]] QToolButton* rotateButton() const { return m_rotate; }
    [[nodiscard]] QButtonGroup* tools() const { return m_tools; }
    [[nodiscard]] QToolButton* capture() const { return m_capture; }
    [[nodiscard]] QCheckBox* enhance() const { return m_enhance; }
    [[nodiscard]] QCheckBox* jpeg() const { return m_jpeg; }
    [[nodiscard]] QComboBox* maxEdge() const { return m_maxEdge; }
    [[nodiscard]] QToolButton* snaps() const { return m_snaps; }
    [[nodiscard]] QToolButton* settings() const { return m_settings; }
    [[nodiscard]] SaveRow* saveRow() const { return m_saveRow; }
    [[nodiscard]] QLabel* status() const { return m_status; }
    [[nodiscard]] Spinner* waitingIndicator() const { return m_waiting; }

    /// Return: "Save and copy", unless a text mark is being typed or there is nothing to save.
    void saveByKey();
    /// Escape: steps back one stage of the crop with the transition, unless a text field has
    /// the focus (the canvas's field handles its own Escape).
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
