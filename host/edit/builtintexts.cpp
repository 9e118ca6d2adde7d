/*
 * Answers Qt translation lookups for two fixed contexts from built-in tables keyed by the exact
 * source text, ignoring the disambiguation and the plural count. Any other context, and any text
 * that is not in a table, gets an empty string.
 */
#include "host/edit/builtintexts.h"

#include <QHash>

QString BuiltInTexts::translate(const char *context, const char *sourceText,
                                const char *disambiguation, int n) const
{
    Q_UNUSED(disambiguation)
    Q_UNUSED(n)
    static const QHash<QString, QString> templates{
        {QStringLiteral("标题模板"), QStringLiteral("Title")},
        {QStringLiteral("红色字幕"), QStringLiteral("Red caption")},
        {QStringLiteral("悬浮字幕"), QStringLiteral("Floating caption")},
        {QStringLiteral("白色字幕"), QStringLiteral("White caption")},
    };
    static const QHash<QString, QString> sample{
        {QStringLiteral("开场字幕"), QStringLiteral("Opening caption")},
        {QStringLiteral("欢迎使用 TextItem 字幕"), QStringLiteral("Welcome to TextItem captions")},
        {QStringLiteral("桌面悬浮"), QStringLiteral("On the desktop")},
        {QStringLiteral("旋转字幕"), QStringLiteral("Rotated caption")},
    };
    // An empty result is Qt's sign for "not translated", so the lookup goes on to other installed
    // translators and, failing those, shows the source text.
    const QString source = QString::fromUtf8(sourceText);
    if (qstrcmp(context, "BuiltInTemplates") == 0)
        return templates.value(source);
    if (qstrcmp(context, "Sample") == 0)
        return sample.value(source);
    return QString();
}
