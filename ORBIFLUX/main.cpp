#include <cstdio>

#include "graphics.h"
#include "orbiflux.h"
#include "show_options.h"

int main(int argc, char** argv) {
  const show_options::Request request = show_options::parse(argc, argv);
  if (request.action != show_options::Action::play) return show_options::answer(request);

  initgraph();
  esitys();
  closegraph();
  std::printf("Shit olipa lyhyt;-)");
  return 0;
}
