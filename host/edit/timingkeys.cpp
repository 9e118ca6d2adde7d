/*
 * Carries out the timing shortcuts on one caption and adds new captions at given times, all
 * through the editor's undo stack. apply reads caption i's span and works out the wanted start and
 * end from the key and the playhead. It clamps them through spanFrom and makes one undo step, or
 * none when the key would change nothing, and returns the caption to select next or -1.
 * addCaptions builds captions from a template and adds them in one call, returning their indexes.
 */
#include "host/edit/timingkeys.h"

#include "host/edit/editor.h"
#include "host/edit/translate.h"
#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/dobjuser.h"

#include <QCoreApplication>
#include <QUndoStack>
#include <climits>

namespace timing {

QString stepName(Key key)
{
    switch (key) {
    case Key::SetStart:
        return editroom::tr("Set Start at Playhead");
    case Key::SetEnd:
        return editroom::tr("Set End at Playhead");
    case Key::SetEndStartNext:
        return editroom::tr("Set End and Start Next");
    case Key::StartEarlier:
        return editroom::tr("Start One Frame Earlier");
    case Key::StartLater:
        return editroom::tr("Start One Frame Later");
    case Key::EndEarlier:
        return editroom::tr("End One Frame Earlier");
    case Key::EndLater:
        return editroom::tr("End One Frame Later");
    }
    // Reached only for a value outside the enum.
    return QString();
}

namespace {

// The caption that starts next after caption i (in time; ties by order), or -1.
int nextCaption(const Editor *editor, int i)
{
    // Every caption is searched, because index order is not taken to be time order. For example,
    // with starts 10, 5 and 20 and i = 1, caption 0 at 10 is next.
    const kxa::Span own = editor->span(i);
    int best = -1;
    for (int j = 0; j < editor->captionCount(); ++j) {
        if (j == i)
            continue;
        const kxa::Span s = editor->span(j);
        // At equal starts, only a later index counts as after, so two captions never name each
        // other as next.
        const bool after = s.start > own.start || (s.start == own.start && j > i);
        if (after && (best < 0 || s.start < editor->span(best).start))
            best = j;
    }
    return best;
}

// The span from start to end, kept at least a frame long and within what a span can hold.
kxa::Span spanFrom(const kxa::Span &old, qint64 start, qint64 end)
{
    // The start is kept at most INT_MAX - 1 so that the end can still be a frame later. For
    // example, start 5 and end 3 give end 6.
    start = qBound<qint64>(0, start, INT_MAX - 1);
    end = qBound<qint64>(start + 1, end, INT_MAX);
    // Both bounds fit in 32 bits after the clamps, so the narrowing casts keep their values.
    return {qint32(start), qint32(end - start), old.track};
}

} // namespace

int apply(Editor *editor, Key key, int i, int playhead)
{
    if (i < 0 || i >= editor->captionCount())
        return -1;
    const kxa::Span s = editor->span(i);
    const qint64 start = s.start;
    const qint64 end = s.end();
    // A negative playhead counts as frame 0.
    const qint64 t = qMax(0, playhead);
    kxa::Span wanted = s;
    switch (key) {
    case Key::SetStart:
        // Past the end the caption moves whole, keeping its length.
        wanted = t < end ? spanFrom(s, t, end) : spanFrom(s, t, t + s.duration);
        break;
    case Key::SetEnd:
        // A playhead at or before the start would leave no length, so the key does nothing.
        if (t <= start)
            return -1;
        wanted = spanFrom(s, start, t);
        break;
    case Key::SetEndStartNext: {
        if (t <= start)
            return -1;
        const int next = nextCaption(editor, i);
        QUndoStack *stack = editor->undoStack();
        // Both span changes go into one macro, so a single undo reverts them together.
        stack->beginMacro(stepName(key));
        editor->setSpan(i, spanFrom(s, start, t), stepName(key));
        if (next >= 0) {
            const kxa::Span n = editor->span(next);
            // The next caption keeps its end if that end is after t; otherwise it moves whole. For
            // example, next 30 to 40 with t = 45 becomes 45 to 55.
            const qint64 nextEnd = n.end() > t ? n.end() : t + n.duration;
            editor->setSpan(next, spanFrom(n, t, nextEnd), stepName(key));
        }
        stack->endMacro();
        // Selection moves on to the next caption, so repeated presses walk through the captions.
        return next >= 0 ? next : i;
    }
    case Key::StartEarlier:
        if (start == 0)
            return -1;
        wanted = spanFrom(s, start - 1, end);
        break;
    case Key::StartLater:
        if (start + 1 >= end)
            return -1;
        wanted = spanFrom(s, start + 1, end);
        break;
    case Key::EndEarlier:
        if (end - 1 <= start)
            return -1;
        wanted = spanFrom(s, start, end - 1);
        break;
    case Key::EndLater:
        if (end >= INT_MAX)
            return -1;
        wanted = spanFrom(s, start, end + 1);
        break;
    }
    // The clamps may bring the span back to what it was, as when SetStart is pressed at the
    // caption's own start. No step is pushed then.
    if (wanted.start == s.start && wanted.duration == s.duration)
        return -1;
    editor->setSpan(i, wanted, stepName(key));
    return i;
}

std::vector<int> addCaptions(Editor *editor, const std::vector<std::pair<int, int>> &spans,
                             int templateIndex, const QString &stepName)
{
    // A template index out of range falls back to the first template.
    if (templateIndex < 0 || templateIndex >= editor->templateCount())
        templateIndex = 0;
    const bool fits = editor->fitsCanvas(templateIndex);
    const QSize canvas = editor->canvasSize();
    std::vector<std::unique_ptr<kxa::DObject>> objects;
    for (const auto &[start, end] : spans) {
        // A negative start or a span without length is skipped, so fewer captions than spans may
        // be made.
        if (start < 0 || end <= start)
            continue;
        std::unique_ptr<kxa::DObject> object = editor->captionFromTemplate(templateIndex);
        // Typed in afterwards: the template's sample text is not the speaker's; the caption shows
        // its placeholder until then.
        object->properties.insert_data(kxa::Key::Content, kxa::Value::text(QByteArray()), true);
        // When the template does not fit the canvas, the caption is centred across at five sixths
        // of the height, for example at (960, 900) on 1920x1080.
        if (!fits)
            object->position = QPointF(canvas.width() / 2.0, canvas.height() * 5.0 / 6.0);
        object->user->startPts = start;
        object->user->duration = end - start;
        objects.push_back(std::move(object));
    }
    // The returned indexes run from the caption count before the call, one for each caption the
    // editor reports as added.
    const int first = editor->captionCount();
    const int added = editor->addCaptions(std::move(objects), stepName);
    std::vector<int> made;
    for (int i = 0; i < added; ++i)
        made.push_back(first + i);
    return made;
}

} // namespace timing
