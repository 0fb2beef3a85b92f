// Registers the leaf services for scene files: the dimming overlay BlackArea and the shared
// audio holder AudioSources. They include no game folder, so every layer may call them.
#pragma once

void register_service_types();
/// Forgets the overlay's controller and the audio holder, as a fresh process has them. Part of
/// the run-state reset.
void reset_service_state();
