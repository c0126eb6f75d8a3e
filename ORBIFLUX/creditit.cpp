#include "orbiflux.h"

void creditit() {}
