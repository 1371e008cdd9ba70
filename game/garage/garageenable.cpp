#include "game/garage/garageenable.h"

void garageenable::OnEnable() {
    if (grage) grage->SetActive(true);
}

void garageenable::OnDisable() {
    if (grage) grage->SetActive(false);
}
