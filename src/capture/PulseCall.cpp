// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/PulseCall.h"

#include "capture/PulseStream.h"

// Dooms the stream an untaken open made, then forgets the handle.
void PulseCall::undo()
{
    if (result.stream) {
        result.stream->doom();
        result.stream = nullptr;
    }
}
