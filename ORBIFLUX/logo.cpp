#include "orbiflux.h"

void logo() {}
