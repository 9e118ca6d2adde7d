#pragma once

// The names this room's widgets are found by, in the window and in tests.
namespace ObjectName {
constexpr char CanvasView[] = "canvasView";
} // namespace ObjectName
