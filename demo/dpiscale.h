#pragma once

// The display scale from the application property "dpi" (1.0 when absent or not a number),
// read once and kept.
float dpiScale();
