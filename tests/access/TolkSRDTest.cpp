// The screen-reader facade's rules, with drivers the test controls: which
// driver is chosen, that the choice is made anew on every call, and what
// reaches the chosen driver.

#include "access/TolkSRD.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::access {
namespace {

using Log = std::vector<std::string>;

// What a fake driver answers, kept by the test while the facade owns the
// driver itself.
struct FakeScript {
  // Passed to the driver's base constructor and put before every log entry, so "NVDA.Silence"
  // tells which driver a call reached.
  QString Name;
  // Speech and BrailleCapable go to the base constructor once, when the factory makes the driver;
  // changing them after Load has no effect on that driver.
  bool Speech = true;
  bool BrailleCapable = true;
  // The answer of IsActive while ActiveByAsk is unset; Bench::Running sets it for all three
  // scripts at once.
  bool Active = false;
  // When set, answers IsActive instead of Active (sees the number of the ask).
  std::function<bool(int)> ActiveByAsk;
  bool SpeakResult = true;
  bool BrailleResult = true;
  bool SilenceResult = true;
  bool IsSpeakingResult = false;
  // Checked after the ask is counted, so a throwing IsActive still raises IsActiveAsks.
  bool ThrowInIsActive = false;
  bool ThrowInOutput = false;
  // Counts every IsActive call, throwing ones included; Bench::Asks sums these to prove that a
  // facade call ran detection.
  int IsActiveAsks = 0;
};

// Writes each driver call except IsActive and Output into the shared Log; the script is shared by
// pointer, so the test can change answers after the facade has taken ownership of the driver.
class FakeDriver : public TScreenReaderDriver {
public:
  FakeDriver(std::shared_ptr<FakeScript> script, Log &log)
      : TScreenReaderDriver(script->Name, script->Speech, script->BrailleCapable),
        script_(std::move(script)), log_(log) {}
  // Logs "~" so tests can check which drivers Unload freed and in which order.
  ~FakeDriver() override { Note("~"); }

  bool Speak(const QString &S, bool Interrupt) override {
    Note("Speak(" + S.toStdString() + "," + (Interrupt ? "1" : "0") + ")");
    return script_->SpeakResult;
  }
  bool Braille(const QString &S) override {
    Note("Braille(" + S.toStdString() + ")");
    return script_->BrailleResult;
  }
  bool IsSpeaking() override {
    Note("IsSpeaking");
    return script_->IsSpeakingResult;
  }
  bool Silence() override {
    Note("Silence");
    return script_->SilenceResult;
  }
  // The count goes up first, so ActiveByAsk sees 1 on the first ask, 2 on the second, and so on.
  bool IsActive() override {
    ++script_->IsActiveAsks;
    if (script_->ThrowInIsActive)
      throw std::runtime_error("screen reader gone");
    if (script_->ActiveByAsk)
      return script_->ActiveByAsk(script_->IsActiveAsks);
    return script_->Active;
  }
  // Logs nothing of its own: the inherited SpeakThenBraille makes the Speak and Braille calls, and
  // the tests expect exactly those two entries, Speak first.
  bool Output(const QString &S, bool Interrupt) override {
    if (script_->ThrowInOutput)
      throw std::runtime_error("output failed");
    return SpeakThenBraille(S, Interrupt);
  }

private:
  // For example Note("Silence") on the NVDA driver appends "NVDA.Silence".
  void Note(const std::string &what) { log_.push_back(Name().toStdString() + "." + what); }

  std::shared_ptr<FakeScript> script_;
  // A reference: the Log must outlive the driver, since the destructor still writes to it.
  Log &log_;
};

// A facade whose slots hold fakes (or nothing), with the calls they saw.
struct Bench {
  std::shared_ptr<FakeScript> Jaws = Script("JAWS");
  std::shared_ptr<FakeScript> Nvda = Script("NVDA");
  std::shared_ptr<FakeScript> Orca = Script("Orca");
  // Orca is empty by default, so most tests deal with JAWS and NVDA only; tests that need Orca set
  // this to true before Load.
  std::map<TScreenReaderSlot, bool> Filled = {{TScreenReaderSlot::Jaws, true},
                                              {TScreenReaderSlot::Nvda, true},
                                              {TScreenReaderSlot::Orca, false}};
  // Each slot the factory was asked for, in call order, whether or not a driver came back.
  std::vector<TScreenReaderSlot> FactoryCalls;
  Log Calls;
  // Declared last, so it is built after the scripts and the log and destroyed before them; the
  // drivers' "~" entries then land in a Calls that still exists.
  TTolkSRD Tolk{[this](TScreenReaderSlot slot) { return Make(slot); }};

  static std::shared_ptr<FakeScript> Script(const char *name) {
    auto script = std::make_shared<FakeScript>();
    script->Name = QString::fromLatin1(name);
    return script;
  }

  // The facade's factory: records the slot, then returns nullptr for an unfilled slot or a
  // FakeDriver sharing that slot's script and the bench's Calls.
  std::unique_ptr<TScreenReaderDriver> Make(TScreenReaderSlot slot) {
    FactoryCalls.push_back(slot);
    // operator[] inserts false for a slot missing from the map, so a slot left out of a replaced
    // map counts as empty.
    if (!Filled[slot])
      return nullptr;
    // Any slot other than JAWS or NVDA gets the Orca script.
    const auto &script = slot == TScreenReaderSlot::Jaws   ? Jaws
                         : slot == TScreenReaderSlot::Nvda ? Nvda
                                                           : Orca;
    return std::make_unique<FakeDriver>(script, Calls);
  }

  // orca defaults to false, matching the default empty Orca slot.
  void Running(bool jaws, bool nvda, bool orca = false) {
    Jaws->Active = jaws;
    Nvda->Active = nvda;
    Orca->Active = orca;
  }
  int Asks() const { return Jaws->IsActiveAsks + Nvda->IsActiveAsks + Orca->IsActiveAsks; }
};

// Every facade operation that detects first, with the driver call it leads to.
struct Operation {
  const char *Name;
  std::function<bool(TTolkSRD &)> Call;
  const char *DriverCall; // what the chosen driver logs, nullptr if nothing
};

// Built once; DriverCall is the entry the chosen driver must log, so Stop must end as the driver's
// Silence, and the three query operations reach the driver only through IsActive.
const std::vector<Operation> &DetectingOperations() {
  static const std::vector<Operation> ops = {
      {"Output", [](TTolkSRD &t) { return t.Output("Lautstärke 80 %", false); },
       "Speak(Lautstärke 80 %,0)"},
      {"Speak", [](TTolkSRD &t) { return t.Speak("Aufnahme", true); }, "Speak(Aufnahme,1)"},
      {"Braille", [](TTolkSRD &t) { return t.Braille("Wiedergabe"); }, "Braille(Wiedergabe)"},
      {"Silence", [](TTolkSRD &t) { return t.Silence(); }, "Silence"},
      {"Stop", [](TTolkSRD &t) { return t.Stop(); }, "Silence"},
      {"IsSpeaking", [](TTolkSRD &t) { return t.IsSpeaking(); }, "IsSpeaking"},
      {"HasSpeech", [](TTolkSRD &t) { return t.HasSpeech(); }, nullptr},
      {"HasBraille", [](TTolkSRD &t) { return t.HasBraille(); }, nullptr},
      {"DetectScreenReader", [](TTolkSRD &t) { return !t.DetectScreenReader().isEmpty(); },
       nullptr},
  };
  return ops;
}

// Whole-entry match, not a substring search.
bool Contains(const Log &log, const std::string &entry) {
  for (const auto &e : log)
    if (e == entry)
      return true;
  return false;
}

// With screen readers running, every operation is still false and the factory is never asked, so
// before Load nothing is created or probed.
TEST(TolkSRD, BeforeLoadNothingIsCreatedAndEveryOperationIsFalse) {
  Bench b;
  b.Running(true, true);
  EXPECT_FALSE(b.Tolk.IsLoaded());
  for (const auto &op : DetectingOperations()) {
    SCOPED_TRACE(op.Name);
    EXPECT_FALSE(op.Call(b.Tolk));
  }
  EXPECT_TRUE(b.FactoryCalls.empty());
  EXPECT_TRUE(b.Calls.empty());
}

// The second Load must not ask the factory again: three calls in all, one per slot, even though
// the Orca slot gives nullptr.
TEST(TolkSRD, LoadFillsEachSlotOnceInPreferenceOrder) {
  Bench b;
  b.Tolk.Load();
  b.Tolk.Load();
  EXPECT_TRUE(b.Tolk.IsLoaded());
  const std::vector<TScreenReaderSlot> once = {TScreenReaderSlot::Jaws, TScreenReaderSlot::Nvda,
                                               TScreenReaderSlot::Orca};
  EXPECT_EQ(b.FactoryCalls, once);
  EXPECT_TRUE(b.Calls.empty()) << "no driver was destroyed or called";
}

// All three slots filled, so the order of the "~" entries shows that drivers are freed JAWS, NVDA,
// Orca.
TEST(TolkSRD, UnloadFreesTheDriversInSlotOrderAndSilencesTheFacade) {
  Bench b;
  b.Filled[TScreenReaderSlot::Orca] = true;
  b.Running(true, true, true);
  b.Tolk.Load();
  b.Tolk.Unload();
  EXPECT_EQ(b.Calls, (Log{"JAWS.~", "NVDA.~", "Orca.~"}));
  EXPECT_FALSE(b.Tolk.IsLoaded());
  EXPECT_FALSE(b.Tolk.Output("Hallo", false));
  b.Tolk.Unload(); // nothing left to free
  EXPECT_EQ(b.Calls.size(), 3u);

  // Loading again makes new drivers.
  {
    // A fresh bench so its counts start at zero.
    Bench c;
    c.Running(false, true);
    c.Tolk.Load();
    EXPECT_TRUE(c.Tolk.Output("Hallo", false));
    c.Calls.clear();
    c.Tolk.Load();
    EXPECT_TRUE(c.Calls.empty());
    c.Tolk.Unload();
    c.Tolk.Load();
    // Load, Load, Unload, Load asks the factory 3 + 0 + 3 = 6 times; the second Load adds none.
    EXPECT_EQ(c.FactoryCalls.size(), 6u);
    // Only the Unload freed drivers, and the empty Orca slot had none to free.
    EXPECT_EQ(c.Calls, (Log{"JAWS.~", "NVDA.~"}));
  }
}

TEST(TolkSRD, TheFirstRunningScreenReaderInSlotOrderGetsTheText) {
  struct Case {
    bool Jaws, Nvda, Orca;
    const char *Chosen; // "" = none
  };
  // All eight combinations of the three screen readers; the chosen one is the first running in
  // JAWS, NVDA, Orca order, for example NVDA and Orca running gives NVDA.
  const Case cases[] = {
      {false, false, false, ""},    {true, false, false, "JAWS"}, {false, true, false, "NVDA"},
      {false, false, true, "Orca"}, {true, true, false, "JAWS"},  {false, true, true, "NVDA"},
      {true, false, true, "JAWS"},  {true, true, true, "JAWS"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "JAWS " << c.Jaws << " NVDA " << c.Nvda << " Orca " << c.Orca);
    Bench b;
    b.Filled[TScreenReaderSlot::Orca] = true;
    b.Running(c.Jaws, c.Nvda, c.Orca);
    b.Tolk.Load();
    EXPECT_EQ(b.Tolk.DetectScreenReader().toStdString(), c.Chosen);
    // Cleared so only the calls of Output are compared, not anything detection left.
    b.Calls.clear();
    const bool spoken = b.Tolk.Output("Aufnahmegeräte", false);
    const std::string chosen = c.Chosen;
    EXPECT_EQ(spoken, !chosen.empty());
    if (chosen.empty())
      EXPECT_TRUE(b.Calls.empty());
    else
      EXPECT_EQ(b.Calls,
                (Log{chosen + ".Speak(Aufnahmegeräte,0)", chosen + ".Braille(Aufnahmegeräte)"}));
  }
}

TEST(TolkSRD, EmptySlotsAreSkippedAsOnLinux) {
  Bench b;
  b.Filled = {{TScreenReaderSlot::Jaws, false},
              {TScreenReaderSlot::Nvda, false},
              {TScreenReaderSlot::Orca, true}};
  // Scripts say running, but with no driver made for those slots nothing asks them, shown by the
  // zero count below.
  b.Running(true, true, true); // the JAWS and NVDA scripts have no driver to answer
  b.Tolk.Load();
  EXPECT_EQ(b.Tolk.DetectScreenReader(), QStringLiteral("Orca"));
  EXPECT_TRUE(b.Tolk.Output("Hallo", false));
  EXPECT_EQ(b.Jaws->IsActiveAsks + b.Nvda->IsActiveAsks, 0);
}

TEST(TolkSRD, ADriverThatLosesItsScreenReaderWhileChosenGivesNoneAndNoFallThrough) {
  // JAWS's window is there on the first ask, gone on the confirming one.
  // NVDA runs, but the choice was made: nothing is spoken this time.
  Bench b;
  b.Running(false, true);
  // True only on ask 1: JAWS looks running when picked, then fails the facade's second, confirming
  // ask.
  b.Jaws->ActiveByAsk = [](int ask) { return ask == 1; };
  b.Tolk.Load();
  EXPECT_FALSE(b.Tolk.Output("Hallo", false));
  EXPECT_TRUE(b.Calls.empty());
  // One ask to choose and one to confirm; NVDA is never tried in between.
  EXPECT_EQ(b.Jaws->IsActiveAsks, 2);
  // The next call asks afresh: JAWS is gone for good, NVDA gets the text.
  EXPECT_TRUE(b.Tolk.Output("Hallo", false));
  EXPECT_TRUE(Contains(b.Calls, "NVDA.Speak(Hallo,0)"));
}

TEST(TolkSRD, AFailingDriverNeverReachesTheCaller) {
  {
    SCOPED_TRACE("exception while detecting");
    Bench b;
    // NVDA runs too, yet the empty result below shows that a throwing JAWS ends that detection
    // rather than passing on to NVDA.
    b.Running(true, true);
    b.Jaws->ThrowInIsActive = true;
    b.Tolk.Load();
    EXPECT_EQ(b.Tolk.DetectScreenReader(), QString());
    EXPECT_FALSE(b.Tolk.Output("Hallo", false));
    EXPECT_FALSE(b.Tolk.HasSpeech());
    EXPECT_TRUE(b.Calls.empty());
    b.Jaws->ThrowInIsActive = false;
    EXPECT_TRUE(b.Tolk.Output("Hallo", false)) << "the next call detects again";
  }
  {
    SCOPED_TRACE("exception while speaking");
    Bench b;
    b.Running(true, false);
    b.Jaws->ThrowInOutput = true;
    b.Tolk.Load();
    EXPECT_FALSE(b.Tolk.Output("Hallo", false));
    b.Jaws->ThrowInOutput = false;
    EXPECT_TRUE(b.Tolk.Output("Hallo", false));
  }
  {
    SCOPED_TRACE("a driver that cannot be made");
    // Only the first factory call for JAWS throws; Load must still finish and fill the NVDA slot.
    bool first = true;
    Log calls;
    auto nvda = Bench::Script("NVDA");
    nvda->Active = true;
    TTolkSRD tolk([&](TScreenReaderSlot slot) -> std::unique_ptr<TScreenReaderDriver> {
      if (slot == TScreenReaderSlot::Jaws && first) {
        first = false;
        throw std::runtime_error("no automation object");
      }
      if (slot == TScreenReaderSlot::Nvda)
        return std::make_unique<FakeDriver>(nvda, calls);
      return nullptr;
    });
    tolk.Load();
    EXPECT_TRUE(tolk.IsLoaded());
    EXPECT_EQ(tolk.DetectScreenReader(), QStringLiteral("NVDA"));
  }
}

TEST(TolkSRD, AnEmptyTextProbesNoScreenReader) {
  // A null QString and an empty "" are both covered; none of them may lead to an IsActive ask.
  const std::vector<std::pair<const char *, std::function<bool(TTolkSRD &)>>> ops = {
      {"Output", [](TTolkSRD &t) { return t.Output(QString(), false); }},
      {"Output with interrupt", [](TTolkSRD &t) { return t.Output(QString(""), true); }},
      {"Speak", [](TTolkSRD &t) { return t.Speak(QString(), true); }},
      {"Braille", [](TTolkSRD &t) { return t.Braille(QString()); }},
  };
  for (const auto &[name, call] : ops) {
    SCOPED_TRACE(name);
    Bench b;
    b.Running(true, true);
    b.Tolk.Load();
    EXPECT_FALSE(call(b.Tolk));
    // Zero asks: an empty text is refused before any screen reader is probed.
    EXPECT_EQ(b.Asks(), 0);
    EXPECT_TRUE(b.Calls.empty());
  }
}

TEST(TolkSRD, EveryOperationDetectsAnewAndFollowsTheScreenReaderThatRunsNow) {
  for (const auto &op : DetectingOperations()) {
    SCOPED_TRACE(op.Name);
    Bench b;
    // JAWS can only speak, NVDA only braille, so HasSpeech and HasBraille
    // show which one was asked.
    b.Jaws->BrailleCapable = false;
    b.Nvda->Speech = false;
    // Both true so IsSpeaking's result is true whichever driver answers, and only the log tells
    // them apart.
    b.Jaws->IsSpeakingResult = b.Nvda->IsSpeakingResult = true;
    b.Tolk.Load();

    struct Step {
      bool Jaws, Nvda;
      const char *Expect; // driver that must get the call, "" = none
    };
    // JAWS runs; JAWS closed with NVDA running; both closed; JAWS back.
    const Step steps[] = {
        {true, false, "JAWS"}, {false, true, "NVDA"}, {false, false, ""}, {true, true, "JAWS"}};
    for (const auto &step : steps) {
      SCOPED_TRACE(testing::Message() << "expected " << step.Expect);
      b.Running(step.Jaws, step.Nvda);
      b.Calls.clear();
      const int asksBefore = b.Asks();
      const bool result = op.Call(b.Tolk);
      // Asks must rise on every call, including the step where nothing runs, so no choice is kept
      // from the previous call.
      EXPECT_GT(b.Asks(), asksBefore) << "no detection";
      const std::string who = step.Expect;
      if (who.empty()) {
        EXPECT_FALSE(result);
        EXPECT_TRUE(b.Calls.empty());
        continue;
      }
      if (op.DriverCall) {
        EXPECT_TRUE(Contains(b.Calls, who + "." + op.DriverCall));
        for (const auto &call : b.Calls)
          EXPECT_EQ(call.rfind(who + ".", 0), 0u) << call << " reached the wrong driver";
      }
      if (std::string(op.Name) == "HasSpeech")
        EXPECT_EQ(result, who == "JAWS");
      else if (std::string(op.Name) == "HasBraille")
        EXPECT_EQ(result, who == "NVDA");
      else
        EXPECT_TRUE(result);
    }
  }
}

TEST(TolkSRD, DriverResultsArePassedOnUnchanged) {
  Bench b;
  b.Running(false, true);
  // Every NVDA result set to false, so a true from the facade would have to come from the facade
  // itself.
  b.Nvda->SilenceResult = false;
  b.Nvda->IsSpeakingResult = false;
  b.Nvda->SpeakResult = false;
  b.Nvda->BrailleResult = false;
  b.Tolk.Load();
  EXPECT_FALSE(b.Tolk.Silence());
  EXPECT_FALSE(b.Tolk.Stop());
  EXPECT_FALSE(b.Tolk.IsSpeaking());
  EXPECT_FALSE(b.Tolk.Speak("Hallo", false));
  EXPECT_FALSE(b.Tolk.Braille("Hallo"));
  EXPECT_FALSE(b.Tolk.Output("Hallo", false));
  // The facade adds nothing of its own: the text and the interrupt flag
  // arrive as given, double quotes and all.
  b.Calls.clear();
  // Interrupt true here, so the "1" in the log shows the flag was passed on.
  b.Tolk.Output(QString::fromUtf8("Datei \"Prüfung.wav\""), true);
  EXPECT_EQ(b.Calls,
            (Log{"NVDA.Speak(Datei \"Prüfung.wav\",1)", "NVDA.Braille(Datei \"Prüfung.wav\")"}));
}

TEST(TolkSRD, OutputIsTrueWhenSpeechOrBrailleReachedTheUser) {
  struct Case {
    bool Speak, Braille, Output;
  };
  // Output is the OR of the two driver results: true unless both Speak and Braille fail.
  const Case cases[] = {
      {true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "speak " << c.Speak << " braille " << c.Braille);
    Bench b;
    b.Running(true, false);
    b.Jaws->SpeakResult = c.Speak;
    b.Jaws->BrailleResult = c.Braille;
    b.Tolk.Load();
    b.Calls.clear();
    EXPECT_EQ(b.Tolk.Output("Hallo", false), c.Output);
    // Braille is written even when speech worked, and the other way round.
    EXPECT_EQ(b.Calls, (Log{"JAWS.Speak(Hallo,0)", "JAWS.Braille(Hallo)"}));
  }
}

} // namespace
} // namespace tw::access
