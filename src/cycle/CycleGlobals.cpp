#include "cycle/CycleGlobals.h"

std::int16_t DisplayBuffer[DisplayBufferLength] = {};
double CalFactor = 1.0;
std::int32_t SampleRate = 44100;
std::int32_t BufferSize = 17640;
bool FreezeOn = false;
bool AddOn = false;
bool Frozen = false;
bool RedrawRequest = false;
bool TrigArmed = false;
bool SingleHeld = false;
