// Registers the in-level interface behaviours for scene files: UIEvents (its in-level
// operations), WinDialog and the music clips LoadMusic; connects the level's LevelEvents to
// the panels.
#pragma once

void register_game_ui_types();
/// Forgets the scene's handler and win dialog, as a fresh process has them. Part of the
/// run-state reset.
void reset_ui_state();
