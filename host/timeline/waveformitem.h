#pragma once

#include "host/audio/analysis.h"
#include "host/audio/speech.h"

#include <QGraphicsObject>
#include <QImage>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Editor;

// The film's sound under the clips: its waveform, the stretches of speech shaded, shot changes
// as lines and a selected stretch of time. Drawing reads only the peaks of the columns in sight.
// A click seeks; a drag selects a stretch of time (in whole frames).
class WaveformItem final : public QGraphicsObject
{
    Q_OBJECT
public:
    explicit WaveformItem(Editor *editor, QGraphicsItem *parent = nullptr);

    void setAnalysis(std::shared_ptr<const audio::Analysis> analysis);
    const audio::Analysis *analysis() const { return m_analysis.get(); }
    // The spectrogram in the waveform's place, once the analysis holds one.
    void setSpectrogramShown(bool shown);
    bool isSpectrogramShown() const { return m_spectrogramShown; }
    // Stretches of speech, in seconds.
    void setSpeech(std::vector<audio::Region> regions);
    const std::vector<audio::Region> &speech() const { return m_speech; }
    // Shot changes, in frames.
    void setCuts(std::vector<int> frames);
    const std::vector<int> &cuts() const { return m_cuts; }

    // The selected frames, [start, end).
    std::optional<std::pair<int, int>> range() const { return m_range; }
    void setRange(std::optional<std::pair<int, int>> range);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

signals:
    void rangeChanged();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    int frameAt(qreal sceneX) const;
    // count device columns of the spectrogram, one image column each between the times of
    // m_edges, into rect.
    void paintSpectrogram(QPainter *painter, const QRectF &rect, int count) const;

    Editor *m_editor;
    std::shared_ptr<const audio::Analysis> m_analysis;
    std::vector<audio::Region> m_speech;
    std::vector<int> m_cuts;
    std::optional<std::pair<int, int>> m_range;
    std::optional<int> m_pressFrame;
    bool m_dragged = false;
    bool m_spectrogramShown = false;
    mutable std::vector<audio::Peak> m_columns;
    mutable std::vector<double> m_edges;
    mutable std::vector<double> m_sampleEdges;
    mutable QImage m_spectrogramImage;
};
