/*
 * Passes this component's enabling and disabling on to `garage`, if one is set.
 */
#include "game/garage/garageenable.h"

void garageenable::OnEnable() {
    if (garage) garage->SetActive(true);
}

void garageenable::OnDisable() {
    if (garage) garage->SetActive(false);
}
