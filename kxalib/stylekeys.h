#pragma once

#include "kxalib/constants.h"
#include "kxalib/value.h"

#include <QColor>

namespace kxa {

// The style keys with what each holds: its value type, what an absent key stands for, the range
// a stored number is read within and the undo code of an edit to it. The canvas, the panel and
// every export read a caption's style through this one table. Stored values beyond the range are
// clamped: a damaged project must not ask for an image of gigabytes.
struct StyleKey
{
    const char *key;
    Value::Type type;
    // An absent key: this number, truth or QRgb. For a key whose absence means "none" (no box, no
    // alignment) the number is the one read where a number is needed all the same.
    qint64 fallback;
    qint64 minimum;
    qint64 maximum;
    int undoCode;
    bool absentIsNone;

    // The stored number, or the fallback, within the range.
    qint64 number(const Value *stored) const
    {
        return qBound(minimum, stored ? stored->toInt() : fallback, maximum);
    }
    bool truth(const Value *stored) const { return stored ? stored->toBool() : fallback != 0; }
    // The stored colour, or the fallback; invalid where an absent colour means none.
    QColor color(const Value *stored) const
    {
        if (stored && stored->type() != Value::None)
            return QColor::fromRgba(stored->toRgba());
        return absentIsNone ? QColor() : QColor::fromRgba(QRgb(fallback));
    }
    // What an absent key reads as, to compare an edit with.
    Value absent() const
    {
        if (absentIsNone)
            return Value();
        switch (type) {
        case Value::Color:
            return Value::color(QRgb(fallback));
        case Value::Boolean:
            return Value::boolean(fallback != 0);
        default:
            return Value::integer(fallback);
        }
    }
};

namespace Style {
constexpr StyleKey OutlineWidth{Key::OutlineWidth, Value::Integer, 0, 0, 100,
                                Undo_OutlineWidth, false};
constexpr StyleKey OutlineColor{Key::OutlineColor, Value::Color, DefaultOutlineColor, 0, 0,
                                Undo_OutlineColor, false};
constexpr StyleKey ShadowOffsetX{Key::ShadowOffsetX, Value::Integer, 0, -1000, 1000,
                                 Undo_ShadowOffsetX, false};
constexpr StyleKey ShadowOffsetY{Key::ShadowOffsetY, Value::Integer, 0, -1000, 1000,
                                 Undo_ShadowOffsetY, false};
constexpr StyleKey ShadowBlur{Key::ShadowBlur, Value::Integer, 0, 0, 100, Undo_ShadowBlur, false};
constexpr StyleKey ShadowColor{Key::ShadowColor, Value::Color, DefaultShadowColor, 0, 0,
                               Undo_ShadowColor, false};
constexpr StyleKey BoxColor{Key::BoxColor, Value::Color, 0, 0, 0, Undo_BoxColor, true};
constexpr StyleKey BoxPadding{Key::BoxPadding, Value::Integer, 0, 0, 500, Undo_BoxPadding, false};
constexpr StyleKey BoxRadius{Key::BoxRadius, Value::Integer, 0, 0, 500, Undo_BoxRadius, false};
// 0 left, 1 centre, 2 right; absent, the lines stay as the text lays them out.
constexpr StyleKey TextAlign{Key::TextAlign, Value::Integer, 0, 0, 2, Undo_TextAlign, true};
constexpr StyleKey TextWrap{Key::TextWrap, Value::Boolean, 0, 0, 1, Undo_TextWrap, false};
constexpr StyleKey TextBottom{Key::TextBottom, Value::Boolean, 0, 0, 1, Undo_NoCode, false};
constexpr StyleKey Markup{Key::Markup, Value::Boolean, 0, 0, 1, Undo_NoCode, false};
constexpr const StyleKey *All[] = {&OutlineWidth, &OutlineColor, &ShadowOffsetX, &ShadowOffsetY,
                                   &ShadowBlur,   &ShadowColor,  &BoxColor,      &BoxPadding,
                                   &BoxRadius,    &TextAlign,    &TextWrap,      &TextBottom,
                                   &Markup};
} // namespace Style

} // namespace kxa
