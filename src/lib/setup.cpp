#include "lib/setup.hpp"

namespace pivra {

void setup_app(shell::App&) {}

}  // namespace pivra
