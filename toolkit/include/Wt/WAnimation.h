#pragma once

namespace Wt {

/// Visual effects of an animated transition. Effects combine with `|` when it makes sense
/// (a slide with a fade).
enum class AnimationEffect {
  None = 0x0,
  SlideInFromLeft = 0x1,
  SlideInFromRight = 0x2,
  SlideInFromBottom = 0x3,
  SlideInFromTop = 0x4,
  Pop = 0x5,
  Fade = 0x100
};

/// How an animation proceeds in time (the CSS timing functions).
enum class TimingFunction { Ease = 0, Linear = 1, EaseIn = 2, EaseOut = 3, EaseInOut = 4, CubicBezier = 5 };

/// An animated transition: effects, timing and duration. A plain value.
class WAnimation {
public:
  /// No animation.
  WAnimation() = default;

  /// `effects` may be any combination of `AnimationEffect` values (as an int, e.g.
  /// `int(Fade) | int(SlideInFromTop)`), or one value.
  WAnimation(AnimationEffect effect, TimingFunction timing = TimingFunction::Linear, int duration = 250);
  WAnimation(int effects, TimingFunction timing, int duration);

  int effects() const { return effects_; }
  bool hasEffect(AnimationEffect effect) const;
  TimingFunction timingFunction() const { return timing_; }
  /// Milliseconds.
  int duration() const { return duration_; }
  /// True when no effect is set or the duration is 0.
  bool empty() const { return effects_ == 0 || duration_ <= 0; }

  /// The CSS name of the timing function ("ease-in", ...).
  const char* cssTimingFunction() const;

  void setEffects(int effects) { effects_ = effects; }
  void setTimingFunction(TimingFunction timing) { timing_ = timing; }
  void setDuration(int milliseconds) { duration_ = milliseconds; }

private:
  int effects_ = 0;
  TimingFunction timing_ = TimingFunction::Linear;
  int duration_ = 0;
};

} // namespace Wt
