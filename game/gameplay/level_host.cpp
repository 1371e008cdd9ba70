/*
 * Looks up the level's host among the engine's services.
 */
#include "game/gameplay/level_host.h"

#include "core/engine.h"

LevelHost* LevelHost::Of(engine::Engine& e) { return e.service<LevelHost>(); }
