#include "engine/BitCrusher.h"

#include <cmath>

void BitCrusher::setCrush (float crush) noexcept
{
    active = crush > 0.001f;
    // 2^15.99 steps per unit just above the threshold down to 2^1.5 at full crush.
    steps = std::pow (2.0f, 16.0f - 14.5f * crush);
}
