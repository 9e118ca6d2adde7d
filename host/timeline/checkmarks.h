#pragma once

#include <QHash>
#include <QStringList>

class Editor;
class QGraphicsItem;
class QPainter;
class QRect;

// Warning marks on the clips of captions that break a readability rule. A marked clip's tooltip
// gives the reasons; the timeline draws the marks of the clips in sight over the module's own clip
// painting, so a project full of them costs no more per frame than one without.
class CheckMarks final
{
public:
    explicit CheckMarks(Editor *editor) : m_editor(editor) {}

    // Reasons by caption index; captions without any lose their mark.
    void show(const QHash<int, QStringList> &reasons);
    // Caption i's mark alone; no reasons takes it away.
    void show(int i, const QStringList &reasons);

    static bool isMarked(const QGraphicsItem *clip);
    // A clip's mark, in viewport pixels, drawn within the clip's box on screen.
    static void paint(QPainter *painter, const QRect &clipBox);

    // Its size on screen, however far the timeline is zoomed.
    static constexpr int Size = 14;

private:
    Editor *m_editor;
};
