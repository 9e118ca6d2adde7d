#pragma once

#include "host/edit/retime.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

class Editor;
class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// Edit > Timing...: moves the selected captions (or all) in one undo step, by a shift, through
// two times the user gives, from one frame rate to another, or onto a correctly timed subtitle
// file; the first and the last caption's new times show before anything changes.
class TimingDialog final : public QDialog
{
    Q_OBJECT
public:
    // selected: the indexes of the selected captions.
    TimingDialog(Editor *editor, const QList<int> &selected, QWidget *parent = nullptr);

    // The captions that move, by start.
    QList<int> captions() const;
    // How their times move, or nothing (and why) while the input is no time.
    std::optional<retime::Mapping> mapping(QString *why = nullptr) const;
    // Moves them as one undo step; false when nothing can move.
    bool apply();
    // Reads a reference file for the last tab; false, with a reason shown, when it cannot.
    bool loadReference(const QString &path);

    void accept() override;

private slots:
    void on_browseButton_clicked();
    void on_referenceEdit_editingFinished();
    void updatePreview();

private:
    void fillPoints();
    std::optional<qint64> signedTime(const QString &text) const;
    // Where the video's frames do not last alike, times are moved in milliseconds and put back
    // on the nearest frames: a stretch or a shift is one in time, not in frame numbers.
    bool byTime() const;
    qint64 timeOf(qint64 frame) const;
    // The captions' times: frames, or milliseconds when byTime().
    std::vector<retime::Times> timesOf(const QList<int> &captions) const;
    // Times from timesOf() as frames, each at least one long.
    std::vector<retime::Times> framesOf(std::vector<retime::Times> times) const;
    QString stepName() const;

    Editor *m_editor;
    QList<int> m_selected;
    QTabWidget *m_tabs = nullptr;
    QRadioButton *m_selectedOnly = nullptr;
    QRadioButton *m_all = nullptr;
    QLineEdit *m_shift = nullptr;
    QSpinBox *m_firstCaption = nullptr;
    QLineEdit *m_firstTime = nullptr;
    QSpinBox *m_secondCaption = nullptr;
    QLineEdit *m_secondTime = nullptr;
    QComboBox *m_madeRate = nullptr;
    QComboBox *m_shownRate = nullptr;
    QLineEdit *m_reference = nullptr;
    QLabel *m_referenceStatus = nullptr;
    QLabel *m_preview = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    // The reference file's cues in milliseconds.
    std::vector<retime::Times> m_referenceTimes;
    QString m_referencePath;
    // While a file is read, the dialog answers clicks but reads no second one.
    bool m_readingReference = false;
};

// The Edit menu's Timing... and the View menu's choice of timecode (kept for the next session).
void addTimingActions(Editor *editor, QMenu *edit, QMenu *view, QWidget *window,
                      std::function<QList<int>()> selected);
