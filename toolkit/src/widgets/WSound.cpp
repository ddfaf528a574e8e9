/*
 * Plays and stops a sound through script calls sent to the browser, both naming the sound by its
 * id.
 */
#include <Wt/WSound.h>

#include <Wt/WApplication.h>

namespace Wt {

WSound::WSound(const std::string& url) : url_(url) {}

WSound::~WSound() = default;

void WSound::play()
{
  WApplication* app = WApplication::instance();
  if (!app)
    return;
  // Built on the first play and reused after that.
  if (playScript_.empty())
    playScript_ = "Wt.playSound('" + id() + "'," +
                  WString::fromUTF8(app->resolveRelativeUrl(url_)).jsStringLiteral() + ");";
  app->doJavaScript(playScript_);
}

void WSound::stop()
{
  if (WApplication* app = WApplication::instance())
    app->doJavaScript("Wt.stopSound('" + id() + "');");
}

} // namespace Wt
