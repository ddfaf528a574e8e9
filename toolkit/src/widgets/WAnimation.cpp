/*
 * Holds an animation's effects, timing and duration. The effects share one int: a single value in
 * the low byte and flags above it.
 */
#include <Wt/WAnimation.h>

namespace Wt {

WAnimation::WAnimation(AnimationEffect effect, TimingFunction timing, int duration)
    : WAnimation(static_cast<int>(effect), timing, duration)
{
}

WAnimation::WAnimation(int effects, TimingFunction timing, int duration)
    : effects_(effects), timing_(timing), duration_(duration)
{
}

bool WAnimation::hasEffect(AnimationEffect effect) const
{
  const int bits = static_cast<int>(effect);
  // Flags are tested by bit, the low byte as a whole: effects of 0x103 have 0x100 and 3, but not
  // 1, although that bit is set.
  if (bits >= 0x100)
    return (effects_ & bits) != 0;
  return (effects_ & 0xff) == bits;
}

const char* WAnimation::cssTimingFunction() const
{
  switch (timing_) {
  case TimingFunction::Ease: return "ease";
  case TimingFunction::Linear: return "linear";
  case TimingFunction::EaseIn: return "ease-in";
  case TimingFunction::EaseOut: return "ease-out";
  case TimingFunction::EaseInOut: return "ease-in-out";
  case TimingFunction::CubicBezier: return "cubic-bezier(0.5,0,0.5,1)";
  }
  return "linear";
}

} // namespace Wt
