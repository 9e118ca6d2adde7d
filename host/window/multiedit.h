#pragma once

#include "kxalib/dobject.h"

#include <QList>
#include <QObject>
#include <QPointer>

class Editor;
class QWidget;
namespace kxa {
class KXObjectItem;
}

// Several captions edited from the panels at once: the panel shows the first, and each change
// made there reaches every other selected caption in the same undo step. Text, name and place
// stay each caption's own.
class MultiEdit final : public QObject
{
    Q_OBJECT
public:
    // Edits count when the keyboard focus is in panel.
    MultiEdit(Editor *editor, QWidget *panel, QObject *parent = nullptr);

    // The first is the one the panel shows.
    void setCaptions(const QList<kxa::KXObjectItem *> &captions);

private:
    void snapshotTaken(int action, int code);
    void follow();

    Editor *m_editor;
    QWidget *m_panel;
    QList<QPointer<kxa::KXObjectItem>> m_captions;
    kxa::DObject m_before;
    bool m_inside = false;
};
