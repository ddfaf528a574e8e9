#pragma once

#include <Wt/WObject.h>

#include <string>

namespace Wt {

/// A sound file the browser plays on `play()` (HTML audio). A relative URL resolves against
/// the deployment root. Must be used while its application runs (it plays in that session's
/// page).
class WSound : public WObject {
public:
  explicit WSound(const std::string& url);
  ~WSound() override;

  const std::string& url() const { return url_; }

  /// Plays the sound from the start (browsers that refuse to play stay silent).
  void play();
  void stop();

private:
  std::string url_;
  // The script of `play()`, made at the first play: resolving the URL and quoting it cost more
  // than the rest of a chat line, and neither the URL nor the id ever changes.
  std::string playScript_;
};

} // namespace Wt
