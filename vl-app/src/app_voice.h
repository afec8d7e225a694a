// Dictation inside the application: its services over the App, the runtime and the
// shell, and the voice loop's thread.
#pragma once

#include "vl-app/src/app.h"
#include "vl-app/src/voice/dictation.h"

namespace vl::app {

// Every member is bound to `shell` and `app`, which outlive the voice loop.
VoiceServices app_voice_services(shell::Shell& shell, App& app);

// The speech session's addresses and trust from the App's shared client.
VoiceSetup app_voice_setup(shell::Shell& shell, App& app);

// Starts the voice loop; the App's voice channel feeds the loop's own, whose sender the
// App keeps beside it.
void start_voice_loop(shell::Shell& shell, App& app, Receiver<VoiceMsg> rx);

}  // namespace vl::app
