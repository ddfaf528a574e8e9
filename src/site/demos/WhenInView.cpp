#include "WhenInView.h"

#include <Wt/WApplication.h>
#include <Wt/WJavaScript.h>
#include <Wt/WObject.h>

#include <memory>
#include <utility>

namespace {

// The server side of one watch: the browser emits "in-view" once; a repeated emission (a
// second tab of the same session, a forged event) finds the action spent.
class InViewWatch : public Wt::WObject {
public:
  explicit InViewWatch(std::function<void()> action)
      : inView_(this, "in-view"), action_(std::move(action))
  {
    inView_.connect([this] {
      if (auto action = std::exchange(action_, nullptr))
        action();
    });
  }

  const Wt::JSignal<>& inView() const { return inView_; }

private:
  Wt::JSignal<> inView_;
  std::function<void()> action_;
};

} // namespace

void whenInView(const Wt::WWidget& watched, Wt::WWidget& owner, std::function<void()> action)
{
  auto* watch = owner.addChild(std::make_unique<InViewWatch>(std::move(action)));
  // A hidden element (another page of a stacked widget) never intersects, so the watch also
  // waits while its page is not the one shown.
  owner.doJavaScript("(function(){var e=document.getElementById('" + watched.id() +
                     "');"
                     "function go(){" +
                     watch->inView().createCall() +
                     "}"
                     "if(!e||!window.IntersectionObserver){go();return;}"
                     "var o=new IntersectionObserver(function(entries){"
                     "if(entries.some(function(x){return x.isIntersecting;})){o.disconnect();go();}"
                     "},{rootMargin:'200px 0px'});o.observe(e);})();");
}
