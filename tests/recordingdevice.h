/*
 * A QPainter opened on RecordingDevice sends its state changes and draw calls to RecordingEngine,
 * which tracks the current transform, pen and brush and appends one Recorded per rectangle, image,
 * pixmap or text item; tests read engine.recording and filter it with of().
 */
#pragma once

// A paint device that records what is drawn on it, in device coordinates, so tests can check
// exact geometry without comparing pixels.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

struct Recorded
{
    enum Kind { Rect, Image, Text };
    Kind kind;
    QRectF rect; // device rectangle; for text, a zero-size rectangle at the baseline start
    QString text;
    QPen pen;
    QBrush brush;
};

struct Recording
{
    // The records of one kind, in the order they were drawn.
    QList<Recorded> of(Recorded::Kind kind) const
    {
        QList<Recorded> out;
        for (const Recorded &r : records)
            if (r.kind == kind)
                out << r;
        return out;
    }
    QList<Recorded> records;
};

class RecordingEngine final : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from applying transforms itself, so coordinates arrive
    // untransformed and each draw call maps them through m_transform.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    // Only the parts flagged dirty are copied, so a pen or brush set earlier stays in force until
    // QPainter reports a change.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
    }

    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            recording.records.push_back(
                {Recorded::Rect, m_transform.mapRect(rects[i]), {}, m_pen, m_brush});
    }
    void drawImage(const QRectF &r, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
        recording.records.push_back({Recorded::Image, m_transform.mapRect(r), {}, m_pen, m_brush});
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        recording.records.push_back({Recorded::Image, m_transform.mapRect(r), {}, m_pen, m_brush});
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Only the mapped baseline start and the string are kept; font and extent are not.
        recording.records.push_back(
            {Recorded::Text, QRectF(m_transform.map(p), QSizeF()), item.text(), m_pen, m_brush});
    }
    // Polygons and paths leave no record.
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}

    Recording recording;

private:
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
};

class RecordingDevice final : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        // A 4000 × 2000 device at 96 dpi with pixel ratio 1, so no scaling enters the recorded
        // coordinates.
        switch (m) {
        case PdmWidth:
            return 4000;
        case PdmHeight:
            return 2000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};
