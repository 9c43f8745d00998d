// What an exclusion session's steps cost, each beside its floor:
// - a 40-line base (fresh context, every line applied, the change computed)
//   beside one context build and one constraint pass;
// - a one-line update beside that setting's own transacts and one pass, on
//   the full and the large sample;
// - MEDIATYPE's only-allowed list (28 trials) beside 28 bare passes.
#include <benchmark/benchmark.h>

#include "bench_kit.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/exc_engine.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/item.h"
#include "values/exc_values.h"

namespace {

constexpr WORD kMediaType = 54;
// The update floor sets this item directly, so it has to be the setting that the DUPLEX line in
// BM_ExcUpdateCommand changes, or the two figures no longer compare.
constexpr WORD kDuplex = 58;

// The value goes in as given, which is why the table in fortyLines carries the quotes of its
// quoted values itself.
std::string line(const std::string& name, const std::string& value) {
  return "@PJL SET " + name + " = " + value + " \r\n";
}

// Forty lines: the four mandatory commands, the other job commands the
// sample writes, and repeats of some, as an application's job header has.
std::string fortyLines() {
  const std::vector<std::pair<const char*, const char*>> lines = {
      {"APLPAGESIZE", "A4"},     {"APLPAGELAYOUT", "PORTRAIT"}, {"PAPER", "SAME"},   {"TRAY", "TRAY1"},
      {"DUPLEX", "OFF"},         {"MEDIATYPE", "PLAIN"},        {"COLLATE", "OFF"},   {"STAPLE", "OFF"},
      {"PUNCH", "OFF"},          {"OUTBIN", "UPPER"},           {"NUP", "OFF"},       {"SCALETYPE", "OFF"},
      {"COLORSELECT", "MONO"},   {"DSTRESOLUTIONW", "600"},     {"DSTRESOLUTIONH", "600"},
      {"SRCRESOLUTIONW", "600"}, {"SRCRESOLUTIONH", "600"},     {"SIMPLEXBINDING", "LEFT"},
      {"FORCEFEED", "ALL"},      {"JOBNAME", "\"bench\""},      {"HOLD", "OFF"},      {"USERNAME", "\"bench\""},
  };
  std::string text;
  for (size_t i = 0; text.size() == 0 || i < 40; ++i) {
    // The table has 22 rows, so i = 22 to 39 takes rows 0 to 17 again, APLPAGESIZE through
    // SIMPLEXBINDING; the last four rows occur once.
    const auto& l = lines[i % lines.size()];
    text += line(l.first, l.second);
  }
  return text;
}

// The session points into the two vectors, so they must not be resized, nor the struct copied,
// once sample() has set it up.
struct Sample {
  HANDLE printer = nullptr;
  ExcSession session{};
  std::vector<uint8_t> given = std::vector<uint8_t>(kExcPositionCount);
  std::vector<int32_t> values = std::vector<int32_t>(kExcPositionCount);
};

// Both samples live until the program ends and are shared by the benchmarks, so each benchmark
// that needs a known session state calls setBase first. A null printer means not set up yet: after
// a failed queue the next call tries again, and callers test the printer.
Sample& sample(int large) {
  static Sample samples[2];
  Sample& s = samples[large ? 1 : 0];
  if (!s.printer) {
    zelt::bench::benchQueue();
    s.printer = large ? zelt::bench::sampleQueue("zelt-large", ZELT_LARGE_MODEL)
                      : zelt::bench::sampleQueue("zelt-full", std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd");
    s.session.positionCount = kExcPositionCount;
    s.session.given = s.given.data();
    s.session.values = s.values.data();
  }
  return s;
}

// Null on failure. The caller owns the context and releases it with CtxFree.
DrvContext* buildContext(HANDLE printer) {
  return CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
}

// The pointers are cleared along with the lengths so that a later drop or update does not free the
// same block twice.
void dropTexts(ExcSession& s) {
  SysFreeBlock(s.baseText);
  SysFreeBlock(s.changeText);
  s.baseText = s.changeText = nullptr;
  s.baseLength = s.changeLength = 0;
}

// The base step as the export runs it on a fresh context.
int setBase(Sample& s, const std::string& text) {
  // All that the previous base left has to go first, context, texts, given marks and values alike;
  // otherwise a round would start from the last one's settings and the rounds would not do equal
  // work.
  if (s.session.context) CtxFree(s.session.context, 5);
  dropTexts(s.session);
  std::fill(s.given.begin(), s.given.end(), 0);
  std::fill(s.values.begin(), s.values.end(), 0);
  s.session.context = buildContext(s.printer);
  if (!s.session.context) return -1;
  char name[kPjlTokenSize];
  char value[kPjlTokenSize];
  // The parser returns how many characters it consumed, which leads to the next line. Zero or less
  // ends the loop, at the end of the text as well as at a line it does not accept.
  for (const char* p = text.c_str();;) {
    const int32_t used = ExcParsePjlLine(p, name, value);
    if (used <= 0) break;
    // A name found under neither kind is skipped and does not fail the base.
    if (const PjlCommandDef* row = ExcFindCommand(&s.session, name, kPjlKindJob | kPjlKindOption))
      ExcApplyCommand(&s.session, row, name, value, 0);
    p += used;
  }
  if (ExcCheckMandatory(&s.session) != 0) return -2;
  // The extra zeroed byte is the terminator, since the memcpy leaves it out. The stored length
  // counts it: 10 characters give a length of 11.
  s.session.baseText = static_cast<char*>(SysAllocZero(text.size() + 1));
  std::memcpy(s.session.baseText, text.c_str(), text.size());
  s.session.baseLength = static_cast<uint32_t>(text.size() + 1);
  return ExcComputeChange(&s.session, nullptr, kExcApplyPlain);
}

// Works on the context and base text that setBase left, and replaces only the change text. Returns
// -1 for a line that does not parse, and 0, with no change computed, for a command that is unknown
// or not applicable now.
int update(Sample& s, const std::string& text) {
  SysFreeBlock(s.session.changeText);
  s.session.changeText = nullptr;
  s.session.changeLength = 0;
  char name[kPjlTokenSize];
  char value[kPjlTokenSize];
  if (ExcParsePjlLine(text.c_str(), name, value) <= 0) return -1;
  const PjlCommandDef* row = ExcFindCommand(&s.session, name, kPjlKindJob);
  if (!row || !ExcIsCommandApplicable(&s.session, row)) return 0;
  // The command is applied while the arguments are evaluated, so the change is computed on the
  // updated settings; the result of applying takes the place of the kExcApplyPlain that setBase
  // passes.
  return ExcComputeChange(&s.session, text.c_str(), ExcApplyCommand(&s.session, row, name, value, 1));
}

void BM_ExcBaseFloor(benchmark::State& state) {
  Sample& s = sample(0);
  if (!s.printer) return state.SkipWithError("no queue of the full sample");
  // Freeing the context is timed too, as it is in setBase, which frees the previous round's
  // context.
  for (auto _ : state) {
    DrvContext* c = buildContext(s.printer);
    if (!c) return state.SkipWithError("no context");
    RuleResolveOnce(c);
    CtxFree(c, 5);
  }
  state.SetLabel("context build + one pass");
}

void BM_ExcSetCommandBase(benchmark::State& state) {
  Sample& s = sample(0);
  if (!s.printer) return state.SkipWithError("no queue of the full sample");
  const std::string text = fortyLines();
  for (auto _ : state) {
    if (setBase(s, text) < 0) return state.SkipWithError("base refused");
  }
  state.SetLabel("40 lines");
}

// Updates alternate duplex on and off, so every round changes the setting.
void BM_ExcUpdateFloor(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  if (!s.printer || setBase(s, fortyLines()) < 0) return state.SkipWithError("no session on the sample");
  // Fetched after setBase, which frees the old context and builds another; a pointer taken earlier
  // would dangle.
  DrvContext* c = s.session.context;
  int32_t on = 0;
  for (auto _ : state) {
    // Goes 1, 0, 1 and so on. The base ends with duplex off, so the first round is already a
    // change.
    on ^= 1;
    ItemSetRaw(c, kDuplex, static_cast<uint32_t>(on));
    ExcRunSettingRules(c, kDuplex);
    RuleResolveOnce(c);
  }
  state.SetLabel(state.range(0) ? "large: transact + one pass" : "full: transact + one pass");
}

void BM_ExcUpdateCommand(benchmark::State& state) {
  Sample& s = sample(static_cast<int>(state.range(0)));
  if (!s.printer || setBase(s, fortyLines()) < 0) return state.SkipWithError("no session on the sample");
  // ON comes first because the base sets DUPLEX to OFF; the other order would make the first round
  // change nothing.
  const std::string lines[2] = {line("DUPLEX", "ON"), line("DUPLEX", "OFF")};
  int i = 0;
  for (auto _ : state) {
    update(s, lines[i]);
    i ^= 1;
  }
  state.SetLabel(state.range(0) ? "large: one line" : "full: one line");
}

void BM_ExcValuesFloor(benchmark::State& state) {
  Sample& s = sample(0);
  if (!s.printer || setBase(s, fortyLines()) < 0) return state.SkipWithError("no session on the sample");
  for (auto _ : state) {
    // The count stands for the trials that listing MEDIATYPE makes on the full sample. If the
    // model's media types change, this number and the labels' wording have to follow.
    for (int i = 0; i < 28; ++i) RuleResolveOnce(s.session.context);
  }
  state.SetLabel("28 passes");
}

void BM_ExcGetCommandValue(benchmark::State& state) {
  Sample& s = sample(0);
  if (!s.printer || setBase(s, fortyLines()) < 0) return state.SkipWithError("no session on the sample");
  const PjlCommandDef* row = ExcFindCommand(&s.session, "MEDIATYPE", kPjlKindJob);
  if (!row) return state.SkipWithError("no MEDIATYPE");
  for (auto _ : state) {
    // The buffer is set up and freed within the round, so building the text is part of the figure
    // and memory does not grow with the iterations.
    PjlTextBuffer text{};
    PjlTextInit(&text);
    ExcListListValues(&s.session, row, "MEDIATYPE", 1, &text);
    benchmark::DoNotOptimize(text.length);
    PjlTextFree(&text);
  }
  state.SetLabel("MEDIATYPE only allowed");
}

}  // namespace

BENCHMARK(BM_ExcBaseFloor);
BENCHMARK(BM_ExcSetCommandBase);
// Argument 0 is the full sample and 1 the large one, as sample() picks them; floor and update take
// the same arguments so that their figures pair up.
BENCHMARK(BM_ExcUpdateFloor)->Arg(0)->Arg(1);
BENCHMARK(BM_ExcUpdateCommand)->Arg(0)->Arg(1);
BENCHMARK(BM_ExcValuesFloor);
BENCHMARK(BM_ExcGetCommandValue);
