// Build step of the Debian package: writes the systemd unit that /INSTALL writes for the
// given executable path, so that the package ships the very same text.
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "service/linux/unit_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <absolute path of the executable> <unit file>\n";
    return 64;
  }
  try {
    std::ofstream unit(argv[2], std::ios::trunc);
    unit << quendrel::platform::UnitFileText(argv[1]);
    if (!unit.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
