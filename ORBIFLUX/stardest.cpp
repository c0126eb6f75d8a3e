#include "orbiflux.h"

void stardest() {}
