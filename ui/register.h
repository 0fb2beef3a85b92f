// Registers the in-level interface behaviours for scene files: UIEvents (its in-level
// operations), BlackArea, WinDialog, and the audio holders AudioSources and LoadMusic.
#pragma once

void register_game_ui_types();
