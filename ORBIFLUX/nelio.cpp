#include "orbiflux.h"

void nelio() {}
