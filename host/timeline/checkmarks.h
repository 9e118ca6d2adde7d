#pragma once

#include <QHash>
#include <QStringList>

class Editor;

// Warning marks on the clips of captions that break a readability rule, drawn by the timeline
// on top of the module's own clip painting. A mark's tooltip, and its clip's, gives the reasons.
class CheckMarks final
{
public:
    explicit CheckMarks(Editor *editor) : m_editor(editor) {}

    // Reasons by caption index; captions without any lose their mark.
    void show(const QHash<int, QStringList> &reasons);
    // Caption i's mark alone; no reasons takes it away.
    void show(int i, const QStringList &reasons);

    static constexpr int MarkType = 65536 + 18; // QGraphicsItem::UserType + 18

private:
    Editor *m_editor;
};
