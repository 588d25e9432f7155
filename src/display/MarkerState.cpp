/*
 * Defines the pointer and marker positions, all starting as "not set".
 */
#include "display/MarkerState.h"

std::int32_t CursorX = -1, CursorY = 0;
std::int32_t Marker1X = -1, Marker1Y = 0;
std::int32_t Marker2X = -1, Marker2Y = 0;
