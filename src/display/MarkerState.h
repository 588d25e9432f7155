#pragma once
// Positions of the mouse pointer and the two markers over the screen, in
// screen pixels. An x of -1 means "not set".

#include <cstdint>

extern std::int32_t CursorX, CursorY;
extern std::int32_t Marker1X, Marker1Y;
extern std::int32_t Marker2X, Marker2Y;
