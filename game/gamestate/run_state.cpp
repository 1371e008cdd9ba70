#include "game/gamestate/run_state.h"

namespace gamestate {

RunState run;

}  // namespace gamestate
