/*
 * Keeps three line edits in step with one caption's start, end and duration, as formatted by the
 * editor. Editing one field parses its text, checks it and writes a new span through setSpan,
 * which records one undo step named for the field. The fields refresh on every spanChanged,
 * timeFormatChanged and projectChanged signal, and after every commit. The caption is held in a
 * QPointer, so a deleted caption reads as null and then as no index.
 */
#include "host/window/timingfields.h"

#include "host/edit/editor.h"
#include "host/project/timecode.h"
#include "host/window/objectnames.h"
#include "kxalib/kxobjectitem.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLineEdit>
#include <climits>

TimingFields::TimingFields(Editor *editor, QWidget *parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QLatin1String(ObjectName::TimingFields));
    auto *form = new QFormLayout(this);
    const QString hint =
        tr("hh:mm:ss:ff (hh:mm:ss;ff drop-frame), hh:mm:ss.mmm, or a number of frames");
    // Each field commits when editing finishes (Enter or focus loss), not on every keystroke.
    auto make = [&](const char *name, const QString &label, Field field) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        e->setToolTip(hint);
        form->addRow(label, e);
        connect(e, &QLineEdit::editingFinished, this, [this, field] { commit(field); });
        return e;
    };
    m_start = make(ObjectName::StartEdit, tr("Start"), Field::Start);
    m_end = make(ObjectName::EndEdit, tr("End"), Field::End);
    m_duration = make(ObjectName::DurationEdit, tr("Duration"), Field::Duration);

    connect(editor, &Editor::spanChanged, this, &TimingFields::refresh);
    connect(editor, &Editor::timeFormatChanged, this, &TimingFields::refresh);
    connect(editor, &Editor::projectChanged, this, &TimingFields::refresh);
    refresh();
}

void TimingFields::setCaption(kxa::KXObjectItem *caption)
{
    m_caption = caption;
    refresh();
}

QLineEdit *TimingFields::edit(Field field) const
{
    switch (field) {
    case Field::Start:
        return m_start;
    case Field::End:
        return m_end;
    case Field::Duration:
        return m_duration;
    }
    return nullptr;
}

void TimingFields::refresh()
{
    // A negative index means there is no caption to show: the widget is disabled and its fields
    // are empty.
    const int i = m_editor->indexOf(m_caption);
    setEnabled(i >= 0);
    const kxa::Span s = m_editor->span(i);
    m_start->setText(i >= 0 ? m_editor->timecode(s.start) : QString());
    m_end->setText(i >= 0 ? m_editor->timecode(s.end()) : QString());
    m_duration->setText(i >= 0 ? m_editor->durationText(s.start, s.duration) : QString());
}

void TimingFields::commit(Field field)
{
    const int i = m_editor->indexOf(m_caption);
    if (i < 0)
        return;
    kxa::Span s = m_editor->span(i);
    const QString text = edit(field)->text();
    // A duration is parsed from the caption's start, since the editor's duration text is formed
    // from start and length together.
    const std::optional<qint32> value = field == Field::Duration
                                            ? m_editor->parseDuration(s.start, text)
                                            : m_editor->parseTime(text);
    s.track = quint32(m_editor->trackOf(i));
    QString name;
    bool ok = bool(value);
    if (ok) {
        switch (field) {
        case Field::Start:
            // The caption moves; its length stays.
            ok = qint64(*value) + s.duration <= INT_MAX;
            s.start = *value;
            name = tr("Start Time");
            break;
        case Field::End:
            // The end must be after the start, and the new length must fit in qint32. For example,
            // with a start of 100, an end of 90 is refused.
            ok = *value > s.start && qint64(*value) - s.start <= INT_MAX;
            s.duration = qint32(qint64(*value) - s.start);
            name = tr("End Time");
            break;
        case Field::Duration:
            // A duration must be at least one frame, and start plus duration must stay within
            // INT_MAX.
            ok = *value > 0 && qint64(s.start) + *value <= INT_MAX;
            s.duration = *value;
            name = tr("Duration");
            break;
        }
    }
    if (ok)
        m_editor->setSpan(i, s, name);
    // Shows the stored time: the new one, or the old one again after refused text.
    refresh();
}
