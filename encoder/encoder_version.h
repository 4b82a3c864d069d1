#pragma once

#include <string>

namespace velmora
{

// The encoder's version as its banner names it ("5.1.6-0+deb12u1"), read by the start-up check;
// empty while unknown. Set before any batch runs; read by the batch to choose what it relies on.
std::string encoderVersion();
void setEncoderVersion(std::string version);

} // namespace velmora
