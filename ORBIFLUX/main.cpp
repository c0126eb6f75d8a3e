#include <cstdio>

#include "graphics.h"
#include "orbiflux.h"

int main() {
  initgraph();
  esitys();
  closegraph();
  std::printf("Shit olipa lyhyt;-)");
  return 0;
}
