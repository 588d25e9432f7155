// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for trying a failed input again, as a table of event sequences
// and the answer after each event; no window.

#include "shell/InputRegain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Replays scripted event sequences against an InputRegain and compares its answer after each event
// with the expected one. Send turns each event of a row into one call on the object, which keeps
// its state from step to step, so the order within a row matters. Rows share nothing, and NameOf
// and Describe only word the failure messages.
enum class Event { Begun, SoundFailed, OtherFailed, Live, Due, Changed, Closing };

const char* NameOf(Event event)
{
    // With no default label, a compiler that warns about unhandled enumerators points here, and at
    // the switch in Send, when an event is added.
    switch (event) {
    case Event::Begun: return "begun";
    case Event::SoundFailed: return "sound input failed";
    case Event::OtherFailed: return "file or demo failed";
    case Event::Live: return "live buffer";
    case Event::Due: return "retry due";
    case Event::Changed: return "input changed";
    case Event::Closing: return "closing";
    }
    return "?";
}

// Both failure events reach the same method; only the flag differs, true for a sound input, the
// one kind whose failure starts the retrying.
InputRegain::Answer Send(InputRegain& regain, Event event)
{
    switch (event) {
    case Event::Begun: return regain.CaptureBegun();
    case Event::SoundFailed: return regain.Failed(true);
    case Event::OtherFailed: return regain.Failed(false);
    case Event::Live: return regain.LiveBuffer();
    case Event::Due: return regain.RetryDue();
    case Event::Changed: return regain.InputChanged();
    case Event::Closing: return regain.Closing();
    }
    return {};
}

// The answers, written out: queue the wait, cancel it, open again now, and
// whether the notice says that the input is tried again.
constexpr InputRegain::Answer Nothing{false, false, false, false};
constexpr InputRegain::Answer Queue{true, false, false, true};
// Differs from Queue only in the first flag: a wait is already pending, so a second must not be
// queued, yet the notice stays.
constexpr InputRegain::Answer StillRetrying{false, false, false, true};
// The due wait is cancelled as the input is opened, so a live buffer or a change of input right
// after this expects Nothing, not CancelAndStop.
constexpr InputRegain::Answer OpenAgain{false, true, true, true};
constexpr InputRegain::Answer CancelAndStop{false, true, false, false};

// The answer's retrying flag is checked twice, in the returned answer and through Retrying().
struct Step {
    Event event;
    InputRegain::Answer answer;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

std::string Describe(const InputRegain::Answer& a)
{
    return std::string("queue ") + (a.queueRetry ? "yes" : "no") + ", cancel " + (a.cancelRetry ? "yes" : "no")
        + ", open now " + (a.retryNow ? "yes" : "no") + ", retrying " + (a.retrying ? "yes" : "no");
}

} // namespace

TEST(InputRegain, AnswersEveryEventAsTheRulesSay)
{
    using E = Event;
    // Changed and Closing both cancel a pending wait, but a later SoundFailed gives Queue after
    // Changed and Nothing after Closing. In the third row, the final Live takes retrying from true
    // to false with no cancel.
    const Case cases[] = {
        {"a sound input that fails at the start is tried again a second later",
         {{E::Begun, Nothing}, {E::SoundFailed, Queue}, {E::Due, OpenAgain}, {E::Live, Nothing}}},
        {"and again after every attempt that fails",
         {{E::Begun, Nothing},
          {E::SoundFailed, Queue},
          {E::Due, OpenAgain},
          {E::SoundFailed, Queue},
          {E::Due, OpenAgain},
          {E::SoundFailed, Queue}}},
        {"a sound input lost while it records is tried again",
         {{E::Begun, Nothing}, {E::Live, Nothing}, {E::SoundFailed, Queue}, {E::Due, OpenAgain}, {E::Live, Nothing}}},
        {"more failures while the attempt is queued queue nothing more",
         {{E::Begun, Nothing}, {E::SoundFailed, Queue}, {E::SoundFailed, StillRetrying}, {E::OtherFailed, StillRetrying}}},
        {"a live buffer while the attempt is queued ends the trying",
         {{E::Begun, Nothing}, {E::SoundFailed, Queue}, {E::Live, CancelAndStop}, {E::Due, Nothing}}},
        {"a sound file or the built-in signal that fails is not tried again",
         {{E::Begun, Nothing}, {E::OtherFailed, Nothing}, {E::Due, Nothing}, {E::OtherFailed, Nothing}}},
        {"nothing is tried before the capture began",
         {{E::SoundFailed, Nothing}, {E::Due, Nothing}, {E::Live, Nothing}}},
        {"another input ends the trying; its own failure starts it afresh",
         {{E::Begun, Nothing},
          {E::SoundFailed, Queue},
          {E::Changed, CancelAndStop},
          {E::Due, Nothing},
          {E::SoundFailed, Queue}}},
        {"another input chosen during an attempt ends it",
         {{E::Begun, Nothing}, {E::SoundFailed, Queue}, {E::Due, OpenAgain}, {E::Changed, Nothing}, {E::Live, Nothing}}},
        {"closing ends the trying and nothing is tried after it",
         {{E::Begun, Nothing},
          {E::SoundFailed, Queue},
          {E::Closing, CancelAndStop},
          {E::SoundFailed, Nothing},
          {E::Due, Nothing}}},
        {"a change before the capture began does not begin it",
         {{E::Changed, Nothing}, {E::SoundFailed, Nothing}, {E::Begun, Nothing}, {E::SoundFailed, Queue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh object for each row, since a begun capture or a pending wait left by one row
        // would alter the answers of the next.
        InputRegain regain;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const InputRegain::Answer answer = Send(regain, step.event);
            // A mismatch does not end the row, so later steps may fail merely as a consequence;
            // the first one reported is the one to read.
            EXPECT_EQ(answer, step.answer) << "step " << i << " (" << NameOf(step.event) << "): got "
                                           << Describe(answer) << ", expected " << Describe(step.answer);
            EXPECT_EQ(regain.Retrying(), step.answer.retrying) << "step " << i;
        }
    }
}
