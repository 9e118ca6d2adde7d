#pragma once

// The names this room's views and items are found by, in the window and in tests.
namespace ObjectName {
constexpr char TimelineView[] = "timelineView";
constexpr char TimeRuler[] = "timeRuler";
constexpr char Waveform[] = "waveform";
} // namespace ObjectName
