#include <memory>
#include <vector>

#include "driver/program.h"
#include "driver/run.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace tovrin;
  const std::vector<Text> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<Host> host = OpenHost();
  Program program(host->services());
  RunProgram(program, arguments);
  return 0;
}
