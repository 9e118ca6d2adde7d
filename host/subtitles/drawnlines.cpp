#include "host/subtitles/drawnlines.h"

#include "kxalib/constants.h"
#include "kxalib/dobject.h"
#include "kxalib/markup.h"

#include <QCache>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVector>

namespace drawnlines {

Layout layout(const QString &text, const QFont &font, bool wrap, const QSizeF &box, bool markup)
{
    Layout result;
    QTextDocument doc;
    doc.setDefaultFont(font);
    if (markup)
        kxa::markup::fillDocument(&doc, text);
    else
        doc.setPlainText(text);
    const bool wraps = wrap && box.width() > 0;
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    doc.setTextWidth(wraps ? box.width() : -1);
    // Asking the size lays the text out.
    result.height = doc.size().height();
    if (doc.size().isEmpty())
        return result;

    struct Line
    {
        QString text;
        qreal width;
        qreal height;
    };
    QVector<Line> lines;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *laidOut = block.layout();
        for (int i = 0; laidOut && i < laidOut->lineCount(); ++i) {
            const QTextLine line = laidOut->lineAt(i);
            // The space a line breaks at is not drawn.
            QString shown = block.text().mid(line.textStart(), line.textLength());
            while (!shown.isEmpty() && shown.back().isSpace())
                shown.chop(1);
            lines.append({shown, line.naturalTextWidth(), line.height()});
        }
    }
    // Blank lines at either end show nothing.
    while (!lines.isEmpty() && lines.last().text.trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().text.trimmed().isEmpty())
        lines.removeFirst();
    qreal width = 0;
    qreal height = 0;
    for (const Line &line : qAsConst(lines)) {
        result.lines << line.text;
        width = qMax(width, line.width);
        height += line.height;
    }
    result.width = width;
    // Half a pixel for the rounding of glyph advances.
    result.overflows =
        !lines.isEmpty() && (width > box.width() + 0.5 || height > box.height() + 0.5);
    return result;
}

Layout ofCaption(const kxa::DObject &caption)
{
    // With markup the layout reads the tags itself: bold runs are wider.
    const QString text =
        QString::fromUtf8(caption.get_data(kxa::Key::Content, kxa::Value::text(""), false).bytes());
    const kxa::Value stored = caption.get_data(kxa::Key::Font, kxa::Value(), false);
    const bool wrap =
        caption.get_data(kxa::Key::TextWrap, kxa::Value::boolean(false), false).toBool();
    const bool markup =
        caption.get_data(kxa::Key::Markup, kxa::Value::boolean(false), false).toBool();
    const QSizeF box = caption.rect.size();

    // The checks run again after every edit: a film's captions are laid out once each, and
    // again only when one changes.
    static QCache<QString, Layout> laidOut(20000);
    const QChar separator(0x1f);
    const QString key = text + separator + QString::fromUtf8(stored.bytes()) + separator +
                        QString::number(int(wrap) | int(markup) << 1) + separator +
                        QString::number(box.width()) + separator + QString::number(box.height());
    if (const Layout *known = laidOut.object(key))
        return *known;
    QFont font;
    if (stored.type() == kxa::Value::None)
        font.setPointSize(kxa::DefaultFontPointSize);
    else
        font.fromString(QString::fromUtf8(stored.bytes()));
    const Layout made = layout(text, font, wrap, box, markup);
    laidOut.insert(key, new Layout(made));
    return made;
}

} // namespace drawnlines
