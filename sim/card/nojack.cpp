// The JACK engine of a tarvoxsim built where the JACK library was not found.
#include "sim/card/engine.h"

#include <stdexcept>

std::unique_ptr<TSoundEngine> OpenJackEngine(const TMachineDescription&, const TConfigBlock&,
                                             const TAllWords&) {
  throw std::runtime_error("engine = jack: this tarvoxsim was built without the JACK library "
                           "(libjack-jackd2-dev)");
}
