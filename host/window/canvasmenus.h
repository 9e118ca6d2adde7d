#pragma once

class CanvasView;
class Editor;
class QMainWindow;

// The View menu (zoom, safe frames), the Arrange menu (align, distribute) and the zoom level in
// the status bar, for the window's canvas.
void addCanvasMenus(QMainWindow *window, Editor *editor, CanvasView *view);
