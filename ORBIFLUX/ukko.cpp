#include "orbiflux.h"

void ukko() {}
