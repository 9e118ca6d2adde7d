#pragma once

#include "kxalib/kxobjectitem.h"

#include <QPointer>
#include <QWidget>

class Editor;
class QLineEdit;

// The selected caption's start, end and duration as timecode at the project's frame rate.
// Each field takes hh:mm:ss:ff (or fewer fields, or frames alone) and makes one undo step; text
// that is no time is refused and the field shows the caption's time again.
class TimingFields final : public QWidget
{
    Q_OBJECT
public:
    explicit TimingFields(Editor *editor, QWidget *parent = nullptr);

    void setCaption(kxa::KXObjectItem *caption);
    kxa::KXObjectItem *caption() const { return m_caption; }

private:
    enum class Field { Start, End, Duration };
    void refresh();
    void commit(Field field);
    QLineEdit *edit(Field field) const;

    Editor *m_editor;
    QPointer<kxa::KXObjectItem> m_caption;
    QLineEdit *m_start = nullptr;
    QLineEdit *m_end = nullptr;
    QLineEdit *m_duration = nullptr;
};
