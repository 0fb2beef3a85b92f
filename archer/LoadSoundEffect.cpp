#include "archer/LoadSoundEffect.h"
