/*
 * Checks signal and slot delivery and the parent-child ownership of WObject by letting slots
 * append text to a log and comparing the whole log afterwards, so both the calls and their order
 * are tested. Most tests then alter the set of slots from inside a running emission: by
 * disconnecting, connecting, emitting again, or destroying a receiver or the signal itself.
 * Connection handles are read afterwards to see that they report the end of a slot or signal. The
 * last test moves children in and out of a parent and follows their lifetime through an observing
 * pointer.
 */
#include <Wt/WSignal.h>

#include <Wt/Core/observing_ptr.h>
#include <Wt/WObject.h>
#include <Wt/WString.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Receiver whose slots each write one entry to a log owned by the test. The log must be declared
// before the listener and outlive it, because only a reference is kept.
class Listener : public Wt::WObject {
public:
  explicit Listener(std::vector<std::string>& log, std::string name = "listener")
      : log_(log), name_(std::move(name))
  {
  }

  void none() { log_.push_back(name_); }
  void one(int value) { log_.push_back(name_ + ":" + std::to_string(value)); }
  void two(int value, const Wt::WString& text) const
  {
    log_.push_back(name_ + ":" + std::to_string(value) + ":" + text.toUTF8());
  }

private:
  // Entries stay readable after the listener has been destroyed, which the lifetime tests depend
  // on.
  std::vector<std::string>& log_;
  std::string name_;
};

} // namespace

TEST(Signal, CallsSlotsInOrderWithALeadingPartOfTheArguments)
{
  std::vector<std::string> log;
  Listener listener(log);
  Wt::Signal<int, Wt::WString> signal;
  EXPECT_FALSE(signal.isConnected());
  // The three methods accept two, one and no arguments, so each receives only as many leading
  // arguments as it declares: for emit(7, "seven") they log "listener:7:seven", "listener:7" and
  // "listener".
  signal.connect(&listener, &Listener::two);
  signal.connect(&listener, &Listener::one);
  signal.connect(&listener, &Listener::none);
  signal.connect([&](int value) { log.push_back("lambda:" + std::to_string(value)); });
  signal.connect([&] { log.push_back("nullary"); });
  // This form ties a lambda to an object, so the slot's life follows the listener although the
  // lambda never uses it.
  signal.connect(&listener, [&](int, const Wt::WString& text) { log.push_back(text.toUTF8()); });
  EXPECT_TRUE(signal.isConnected());
  signal.emit(7, "seven");
  // The call operator must behave exactly as emit does, hence the second half of the expected log
  // repeats the first with 8.
  signal(8, "eight");
  EXPECT_EQ(log, (std::vector<std::string>{"listener:7:seven", "listener:7", "listener",
                                           "lambda:7", "nullary", "seven", "listener:8:eight",
                                           "listener:8", "listener", "lambda:8", "nullary",
                                           "eight"}));
  Wt::Signal<> nothing;
  nothing.connect(&listener, &Listener::none);
  nothing.emit();
  EXPECT_EQ(log.back(), "listener");
}

TEST(Signal, NeverCallsSlotsOfDestroyedObjects)
{
  std::vector<std::string> log;
  Wt::Signal<int> signal;
  auto gone = std::make_unique<Listener>(log, "gone");
  Listener kept(log, "kept");
  // One connection uses a method and the next a lambda bound to the same object; destroying the
  // object must end both.
  const Wt::Signals::connection method = signal.connect(gone.get(), &Listener::one);
  const Wt::Signals::connection tracked = signal.connect(gone.get(), [&] { log.push_back("tracked"); });
  signal.connect(&kept, &Listener::one);
  gone.reset();
  EXPECT_FALSE(method.isConnected());
  EXPECT_FALSE(tracked.isConnected());
  signal.emit(1);
  EXPECT_EQ(log, (std::vector<std::string>{"kept:1"}));
}

TEST(Signal, StopsCallingAnObjectDestroyedDuringTheEmission)
{
  std::vector<std::string> log;
  Wt::Signal<int> signal;
  auto victim = std::make_unique<Listener>(log, "victim");
  // Connected first, so it runs first and destroys the receiver of the next slot while the
  // emission is under way. The slot after that must still be called.
  signal.connect([&] { victim.reset(); });
  signal.connect(victim.get(), &Listener::one);
  signal.connect([&](int value) { log.push_back("after:" + std::to_string(value)); });
  signal.emit(3);
  EXPECT_EQ(log, (std::vector<std::string>{"after:3"}));
}

TEST(Signal, SurvivesTheDestructionOfItsOwnerDuringTheEmission)
{
  // A timer's owner removes the timer inside its own timeout.
  struct Timer : Wt::WObject {
    Wt::Signal<> timeout;
  };
  std::vector<std::string> log;
  Wt::WObject owner;
  Timer* timer = owner.addChild(std::make_unique<Timer>());
  Wt::Core::observing_ptr<Timer> watch(timer);
  timer->timeout.connect([&] {
    log.push_back("first");
    // The returned owning pointer is discarded, so the timer and its timeout signal are destroyed
    // here, inside the signal's own emit. The emission must then stop without reaching "second".
    owner.removeChild(timer);
  });
  timer->timeout.connect([&] { log.push_back("second"); });
  timer->timeout.emit();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  EXPECT_TRUE(watch.observedDeleted());
  EXPECT_EQ(watch.get(), nullptr);
}

TEST(Signal, DisconnectsAndChangesDuringEmission)
{
  std::vector<std::string> log;
  Wt::Signal<> signal;
  // Declared ahead of the first slot so that its lambda can capture it by reference; it gets its
  // value below, before the first emission.
  Wt::Signals::connection later;
  // The lambda refers to the variable being initialised. That works because its body first runs at
  // emit, when the assignment is complete.
  Wt::Signals::connection self = signal.connect([&] {
    log.push_back("self");
    self.disconnect();
    later.disconnect();
    signal.connect([&] { log.push_back("added"); });
  });
  later = signal.connect([&] { log.push_back("later"); });
  signal.emit();
  EXPECT_FALSE(self.isConnected());
  EXPECT_FALSE(later.isConnected());
  // "later" was disconnected before its turn, and "added" was connected too late for the running
  // emission, so it first appears in the next one.
  EXPECT_EQ(log, (std::vector<std::string>{"self"}));
  signal.emit();
  EXPECT_EQ(log, (std::vector<std::string>{"self", "added"}));
  signal.disconnectAll();
  EXPECT_FALSE(signal.isConnected());

  Wt::Signals::connection outlived;
  {
    Wt::Signal<> shortLived;
    outlived = shortLived.connect([] {});
    EXPECT_TRUE(outlived.isConnected());
  }
  EXPECT_FALSE(outlived.isConnected());
  // Disconnecting through a handle whose signal is already gone must do nothing harmful.
  outlived.disconnect();
}

// What slots do to their own signal while it emits, emitted once with 1 and once with 2.
TEST(Signal, SlotsChangeTheirSignalWhileItEmits)
{
  // State for one case. The signal sits behind a pointer so that a slot can destroy it in the
  // middle of an emission.
  struct Fixture {
    std::unique_ptr<Wt::Signal<int>> signal = std::make_unique<Wt::Signal<int>>();
    std::vector<std::string> log;
    // Index 0 is the slot under test and index 1 is "b"; a "c" added by a case comes after them.
    std::vector<Wt::Signals::connection> connections;

    void logger(const std::string& name)
    {
      connections.push_back(signal->connect(
          [this, name](int value) { log.push_back(name + ":" + std::to_string(value)); }));
    }
  };
  struct Case {
    const char* name;
    std::function<void(Fixture&, int)> first;  // the first slot; a logging slot "b" follows
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"emits again",
       [](Fixture& f, int value) {
         // Only the value 1 triggers the nested emission, so the inner call with 10 does not
         // recurse. It runs to its end before the outer one goes on, which puts "b:10" ahead of
         // "b:1".
         if (value == 1)
           f.signal->emit(10);
       },
       {"b:10", "b:1", "b:2"}},
      {"connects, then emits again",
       [](Fixture& f, int value) {
         if (value != 1)
           return;
         // The new slot takes part in the nested emission, giving "c:10", but not in the outer one
         // that was already running, so there is no "c:1".
         f.logger("c");
         f.signal->emit(10);
       },
       {"b:10", "c:10", "b:1", "b:2", "c:2"}},
      {"disconnects every slot",
       [](Fixture& f, int) { f.signal->disconnectAll(); },
       {}},
      {"disconnects every slot and connects a new one",
       [](Fixture& f, int value) {
         if (value != 1)
           return;
         f.signal->disconnectAll();
         f.logger("c");
       },
       {"c:2"}},
      {"replaces the last slot",
       [](Fixture& f, int value) {
         if (value != 1)
           return;
         // Removes "b" before its turn. Its replacement waits for the next emission, so only "c:2"
         // is logged.
         f.connections.at(1).disconnect();
         f.logger("c");
       },
       {"c:2"}},
      {"destroys the signal",
       [](Fixture& f, int) { f.signal.reset(); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Must be connected and stored before "b", since the cases count on that order and on the
    // indexes.
    f.connections.push_back(f.signal->connect([&f, &c](int value) { c.first(f, value); }));
    f.logger("b");
    // The pointer is tested before each emission because a case may have reset it during the
    // first.
    for (int value : {1, 2})
      if (f.signal)
        f.signal->emit(value);
    EXPECT_EQ(f.log, c.expected);
    if (!f.signal) {
      for (const auto& connection : f.connections)
        EXPECT_FALSE(connection.isConnected());
    }
  }
}

TEST(Signal, PassesExceptionsFromSlotsToTheEmitter)
{
  Wt::Signal<> signal;
  bool reached = false;
  signal.connect([] { throw std::runtime_error("slot failed"); });
  signal.connect([&] { reached = true; });
  // The exception ends the emission, so the second slot is skipped, yet the signal must still
  // accept connections afterwards.
  EXPECT_THROW(signal.emit(), std::runtime_error);
  EXPECT_FALSE(reached);
  signal.connect([] {});
  EXPECT_TRUE(signal.isConnected());
}

TEST(WObject, OwnsChildrenAndNamesThemselves)
{
  std::vector<std::string> log;
  Wt::WObject parent;
  Listener* child = parent.addChild(std::make_unique<Listener>(log));
  Wt::Core::observing_ptr<Listener> watch(child);
  EXPECT_NE(parent.id(), child->id());
  EXPECT_EQ(parent.id().substr(0, 1), "o");
  child->setObjectName("blog");
  EXPECT_EQ(child->objectName(), "blog");

  Wt::WObject stranger;
  // Removing an object that is not a child yields null and leaves the stranger with its owner.
  EXPECT_EQ(parent.removeChild(&stranger), nullptr);
  std::unique_ptr<Listener> back = parent.removeChild(child);
  EXPECT_EQ(back.get(), child);
  // Giving up ownership does not delete the child, so the observing pointer still sees it.
  EXPECT_EQ(watch.get(), child);
  parent.addChild(std::move(back));
  {
    Wt::WObject temporary;
    Listener* inner = temporary.addChild(std::make_unique<Listener>(log));
    // The pointer now follows a child of the temporary parent, and the end of the block destroys
    // both.
    watch.reset(inner);
  }
  EXPECT_TRUE(watch.observedDeleted());
  EXPECT_FALSE(watch);
}
