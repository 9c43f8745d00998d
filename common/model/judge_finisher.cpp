// Finisher judges (see judge_finisher.h). The families share one template;
// what differs between them is kept in tables: the family rows, the member
// refusals by machine and paper, the sub-options that allow punch codes, the
// staple- and punch-position rules and the staple-edge rules. The judges
// read every value anew through the judge data layer on each call.
//
// Names of the position rules: P the effective output paper; B the feed
// bits of the selected source for P, p its bit 0 (P can be fed lying for
// portrait feed), l its bit 1 (for landscape feed); L 1 when the printed
// sheet is landscape; s the staple code, c the punch code; M the machine.
// A rule row answers in one of these forms:
//   Aligned  l and L gives the l-term, else p and not L gives the p-term
//   Crossed  l and not L gives the l-term, else p and L gives the p-term
//   LandFirst  l gives the l-term, else p gives the p-term
//   PortFeed   p gives the p-term
//   Always     the l-term
// so that plain "Aligned" is the form with both terms 1.
#include "model/judge_finisher.h"

#include "model/judge_data.h"
#include "model/judge_sheet.h"
#include "settings/item_predicates.h"

namespace {

enum Family : uint8_t {
  kFin2250,
  kFinQuellon,
  kType14,
  kFin50,
  kFinBrask,
  kFinDom,
  kFinBF11,
  kFin100,
  kFinMF,
  kFinMixed,
  kFin3Dom,
  kFin4Dom,
  kFamilyCount
};

// One finisher family: its installation predicate, its size list and its
// NA/EU punch list (NULL for a family that does not punch).
struct FamilyRow {
  Family family;
  int (*installed)(DrvContext* ctx);
  JudgeSizeListFn sizeOk;
  JudgeNaEuListFn naEuPunchOk;
};

// clang-format off
// Judge items of the members (PortSet, LandSet, staple sizes, punch sizes,
// NA/EU punch sizes, staple type, punch type) are listed beside each
// judge in judge_finisher.h.
const FamilyRow kFamilies[kFamilyCount] = {
  {kFin2250,    JudgeHasFin2250,    JudgeFin2250SizeOk,    JudgeFin2250NaEuPunchOk},
  {kFinQuellon, JudgeHasFinQuellon, JudgeFinQuellonSizeOk, JudgeFinQuellonNaEuPunchOk},
  {kType14,     JudgeHasType14,     JudgeType14SizeOk,     nullptr},
  {kFin50,      JudgeHasFin50,      JudgeFin50SizeOk,      JudgeFin50NaEuPunchOk},
  {kFinBrask,   JudgeHasFinBrask,   JudgeFinBraskSizeOk,   nullptr},
  {kFinDom,     JudgeHasFinDom,     JudgeFinDomSizeOk,     JudgeFinDomNaEuPunchOk},
  {kFinBF11,    JudgeHasFinBF,      JudgeFinBFSizeOk,      nullptr},
  {kFin100,     JudgeHasFin100,     JudgeFin100SizeOk,     JudgeFin100NaEuPunchOk},
  {kFinMF,      JudgeHasFinMF,      JudgeFinMFSizeOk,      JudgeFinMFNaEuPunchOk},
  {kFinMixed,   JudgeHasFinMixed,   JudgeFinMixedSizeOk,   JudgeFinMixedNaEuPunchOk},
  {kFin3Dom,    JudgeHasFin3Dom,    JudgeFin3DomSizeOk,    nullptr},
  {kFin4Dom,    JudgeHasFin4Dom,    JudgeFin4DomSizeOk,    JudgeFin4DomNaEuPunchOk},
};
// clang-format on

// ---- Member refusals ---------------------------------------------------------
// Machines where a family's finisher cannot take a paper although its list
// names it. An empty machine list means every machine.
enum RefusedMember : uint8_t { kRefusePortSet, kRefuseLandSet, kRefusePunchSizes };
struct Refusal {
  Family family;
  RefusedMember member;
  WORD machines[3];  // 0-terminated
  WORD papers[4];    // 0-terminated
};
// clang-format off
const Refusal kRefusals[] = {
  // A5 is not fed to these finishers on machine 138.
  {kFin50,    kRefusePortSet,    {138},           {11}},
  {kFin50,    kRefuseLandSet,    {138},           {11}},
  {kFin100,   kRefusePortSet,    {138},           {11}},
  {kFin100,   kRefuseLandSet,    {138},           {11}},
  {kFinMF,    kRefusePortSet,    {138},           {11}},
  {kFinMF,    kRefuseLandSet,    {138},           {11}},
  {kFinMixed, kRefusePortSet,    {138},           {11}},
  {kFinMixed, kRefuseLandSet,    {138},           {11}},
  // Paper 517 and 16K are not punched on these machines.
  {kFin50,    kRefusePunchSizes, {158, 186, 165}, {517, 93}},
  {kFin100,   kRefusePunchSizes, {158, 186, 165}, {517, 93}},
  {kFinMF,    kRefusePunchSizes, {158, 186, 165}, {517, 93}},
  {kFinMixed, kRefusePunchSizes, {158, 186, 165}, {517, 93}},
  {kType14,   kRefusePortSet,    {},              {7, 13, 93}},
  {kType14,   kRefuseLandSet,    {131},           {7}},
  {kFinBrask, kRefusePortSet,    {142},           {512}},
};
// clang-format on

bool InWordList(const WORD* list, size_t capacity, WORD value) {
  for (size_t i = 0; i < capacity && list[i] != 0; ++i)
    if (list[i] == value) return true;
  return false;
}

template <size_t N>
bool InList(const WORD (&list)[N], WORD value) {
  return InWordList(list, N, value);
}

bool IsMachine(uint64_t machine, WORD code) { return machine == code; }

bool IsRefused(Family family, RefusedMember member, uint64_t machine, WORD paper) {
  for (const Refusal& r : kRefusals) {
    if (r.family != family || r.member != member) continue;
    const bool anyMachine = r.machines[0] == 0;
    bool machineMatches = anyMachine;
    for (WORD m : r.machines)
      if (m != 0 && IsMachine(machine, m)) machineMatches = true;
    if (machineMatches && InList(r.papers, paper)) return true;
  }
  return false;
}

// ---- The scene a judge looks at ----------------------------------------------------
WORD OutputPaper(DrvContext* ctx) { return static_cast<WORD>(ItemGetEffectiveOutputPaper(ctx)); }

bool IsSet(DrvContext* ctx, JudgeGetter getter) { return JudgeCachedGet(ctx, getter) != 0; }

struct Scene {
  DrvContext* ctx;
  Family family;
  uint64_t M;
  WORD P;
  WORD B;
  bool p, l, L;
};

Scene ReadScene(DrvContext* ctx, Family family, WORD paper) {
  Scene s{};
  s.ctx = ctx;
  s.family = family;
  s.M = JudgeMachineCode(ctx);
  s.P = paper;
  s.B = JudgeTrayFeedBits(ctx, paper);
  s.p = (s.B & 1) != 0;
  s.l = (s.B & 2) != 0;
  s.L = JudgeIsSheetLandscape(ctx) != 0;
  // The large Fin2250 papers lie only for portrait feed on machine 150,
  // whatever the tray says.
  if (family == kFin2250 && IsMachine(s.M, 150) && JudgeIsLargePaper(ctx, paper)) s.l = false;
  return s;
}

// ---- Template members ------------------------------------------------------------------
uint32_t PortSet(DrvContext* ctx, Family family) {
  const FamilyRow& f = kFamilies[family];
  const WORD P = OutputPaper(ctx);
  if (IsRefused(family, kRefusePortSet, JudgeMachineCode(ctx), P)) return 0;
  return f.installed(ctx) && f.sizeOk(ctx, P, 1) && JudgeMainTrayHoldsPaper(ctx, P, 0) ? 1 : 0;
}

uint32_t LandSet(DrvContext* ctx, Family family) {
  const FamilyRow& f = kFamilies[family];
  const WORD P = OutputPaper(ctx);
  if (IsRefused(family, kRefuseLandSet, JudgeMachineCode(ctx), P)) return 0;
  return f.installed(ctx) && f.sizeOk(ctx, P, 1) && !JudgeIsLargePaper(ctx, P) &&
                 JudgeMainTrayHoldsPaper(ctx, P, 1)
             ? 1
             : 0;
}

uint32_t StapleSizes(DrvContext* ctx, Family family) {
  return kFamilies[family].sizeOk(ctx, OutputPaper(ctx), 0) ? 1 : 0;
}

uint32_t PunchSizes(DrvContext* ctx, Family family) {
  const WORD P = OutputPaper(ctx);
  if (IsRefused(family, kRefusePunchSizes, JudgeMachineCode(ctx), P)) return 0;
  return kFamilies[family].sizeOk(ctx, P, 1) ? 1 : 0;
}

uint32_t NaEuPunchSizes(DrvContext* ctx, Family family) {
  const JudgeNaEuListFn list = kFamilies[family].naEuPunchOk;
  return list && list(ctx, OutputPaper(ctx)) ? 1 : 0;
}

// ---- Position rules --------------------------------------------------------------------
enum Form : uint8_t { kAligned, kCrossed, kLandFirst, kPortFeed, kAlways };

// The terms a rule row answers with. Family-named terms read the family's
// own sub-option getters.
enum Term : uint8_t {
  kZero,
  kOne,
  kN,              // the family's NA/EU punch list accepts P
  kNot13,          // P is not B5
  kNot9,           // P is not A4
  kIs9,            // P is A4
  kIs8,            // P is A3
  kIs9or1,         // P is A4 or Letter
  kExcluded68,     // P is not excluded for staple code 68 on this machine
  kFinBFAnd68,     // FinBF11 installed and kExcluded68
  kPunch2,         // the second punch unit is installed
  kPunchA4,        // the punch unit is installed and P is A4
  kQuellonT,       // FinQuellon: not HLT punched NA2/EU on machine 144
  kDomT,           // FinDom: NA2 punches only A4 and Letter with landscape feed
  kDomR,           // FinDom: NA2 does not punch B4 with portrait feed
  kMFNotX,         // FinMF: the NA/EU exceptions of machines 144 and 165
  kFin100Yna,      // Fin100: the NA exceptions
  kFin100Yeu,      // Fin100: the EU exceptions
  kFin100ZN,       // Fin100: Z and N
  kFin100NotV,     // Fin100: not HLT punched NE on machine 144
  kFin100Paper66,  // Fin100: P is A4 or a custom paper (punch code 66)
  kMixed17,        // FinMixed: the NA exceptions (code 17)
  kMixed18,        // FinMixed: the NA exceptions (codes 18, 19)
  kMixed33,        // FinMixed: the EU exceptions (code 33)
  kMixed34,        // FinMixed: the EU exceptions (codes 34, 35)
  kMixedQ,         // FinMixed: Q
};

struct PositionRule {
  Family family;
  WORD codes[5];  // 0-terminated
  Form form;
  Term onL;  // the term when the landscape-feed side decides
  Term onP;  // the term when the portrait-feed side decides
};

// clang-format off
// Staple positions (codes s). Fin100 and FinMixed share their rule; FinBF11
// answers from its own members (StapleTypeFinBF11).
const PositionRule kStapleRules[] = {
  {kFin2250,    {17, 18, 33, 65},    kAligned, kOne, kOne},
  {kFin2250,    {1, 2, 34, 66, 67},  kCrossed, kOne, kOne},
  {kFin2250,    {49, 50},            kAlways,  kOne, kOne},

  {kFinQuellon, {33, 65},            kAligned,  kOne, kOne},
  {kFinQuellon, {34, 66, 67},        kCrossed,  kOne, kOne},
  {kFinQuellon, {49, 50},            kAlways,   kOne, kOne},
  {kFinQuellon, {68},                kPortFeed, kZero, kExcluded68},

  // B5 does not lie for portrait feed here.
  {kType14,     {49},                kAligned, kOne, kNot13},
  {kType14,     {50},                kCrossed, kOne, kNot13},

  {kFin50,      {33, 65},            kAligned, kOne, kOne},
  {kFin50,      {34, 66, 67},        kCrossed, kOne, kOne},
  {kFin50,      {49, 50},            kAlways,  kOne, kOne},

  {kFinBrask,   {65},                kAligned, kOne, kOne},
  {kFinBrask,   {66, 67},            kCrossed, kOne, kOne},
  {kFinBrask,   {49, 50},            kAlways,  kOne, kOne},

  {kFinDom,     {33, 65},            kAligned,   kOne, kNot13},
  {kFinDom,     {34, 66, 67},        kCrossed,   kOne, kNot13},
  {kFinDom,     {49, 50},            kLandFirst, kOne, kNot13},
  {kFinDom,     {68},                kPortFeed,  kZero, kExcluded68},

  {kFin100,     {33, 65},            kAligned,  kOne, kOne},
  {kFin100,     {34, 66, 67},        kCrossed,  kOne, kOne},
  {kFin100,     {49, 50},            kAlways,   kOne, kOne},
  {kFin100,     {68},                kPortFeed, kZero, kFinBFAnd68},

  {kFinMixed,   {33, 65},            kAligned,  kOne, kOne},
  {kFinMixed,   {34, 66, 67},        kCrossed,  kOne, kOne},
  {kFinMixed,   {49, 50},            kAlways,   kOne, kOne},
  {kFinMixed,   {68},                kPortFeed, kZero, kFinBFAnd68},

  {kFinMF,      {33, 65},            kAligned,  kOne, kOne},
  {kFinMF,      {34, 66, 67},        kCrossed,  kOne, kOne},
  {kFinMF,      {49, 50},            kAlways,   kOne, kOne},
  {kFinMF,      {68},                kPortFeed, kZero, kExcluded68},

  {kFin3Dom,    {33, 34},            kAlways,  kOne, kOne},
  {kFin3Dom,    {65},                kAligned, kOne, kOne},
  {kFin3Dom,    {66, 67},            kCrossed, kOne, kOne},

  {kFin4Dom,    {49, 50},            kAlways,   kOne, kOne},
  {kFin4Dom,    {65},                kAligned,  kOne, kOne},
  {kFin4Dom,    {66, 67},            kCrossed,  kOne, kOne},
  {kFin4Dom,    {68},                kPortFeed, kZero, kExcluded68},
};

// Punch positions (codes c).
const PositionRule kPunchRules[] = {
  {kFin2250,    {1},                 kAligned, kOne,  kOne},
  {kFin2250,    {2, 3},              kCrossed, kOne,  kOne},
  {kFin2250,    {17, 33},            kAligned, kOne,  kN},
  {kFin2250,    {18, 19, 34, 35},    kCrossed, kOne,  kN},
  {kFin2250,    {49},                kAligned, kNot9, kOne},
  {kFin2250,    {50, 51},            kCrossed, kNot9, kOne},

  {kFinQuellon, {1, 49},             kAligned, kOne,      kOne},
  {kFinQuellon, {2, 3, 50, 51},      kCrossed, kOne,      kOne},
  {kFinQuellon, {17, 33},            kAligned, kQuellonT, kN},
  {kFinQuellon, {18, 19, 34, 35},    kCrossed, kQuellonT, kN},

  {kFin50,      {1, 49},             kAligned, kPunch2,  kPunch2},
  {kFin50,      {2, 3, 50, 51},      kCrossed, kPunch2,  kPunch2},
  {kFin50,      {17, 33},            kAligned, kOne,     kN},
  {kFin50,      {18, 19, 34, 35},    kCrossed, kOne,     kN},
  {kFin50,      {66},                kCrossed, kPunchA4, kZero},

  {kFinDom,     {1},                 kAligned, kDomT,   kDomR},
  {kFinDom,     {2, 3},              kCrossed, kDomT,   kDomR},
  {kFinDom,     {17},                kAligned, kIs9or1, kN},
  {kFinDom,     {18, 19},            kCrossed, kIs9or1, kN},
  {kFinDom,     {33},                kAligned, kIs9,    kIs8},
  {kFinDom,     {34, 35},            kCrossed, kIs9,    kIs8},
  {kFinDom,     {49},                kAligned, kOne,    kOne},
  {kFinDom,     {50, 51},            kCrossed, kOne,    kOne},

  {kFinMF,      {1, 49},             kAligned, kOne,    kOne},
  {kFinMF,      {2, 3, 50, 51},      kCrossed, kOne,    kOne},
  {kFinMF,      {17, 33},            kAligned, kMFNotX, kN},
  {kFinMF,      {18, 19, 34, 35},    kCrossed, kMFNotX, kN},

  {kFin100,     {1},                 kAligned, kOne,       kOne},
  {kFin100,     {2, 3},              kCrossed, kOne,       kOne},
  {kFin100,     {17},                kAligned, kFin100Yna, kN},
  {kFin100,     {18, 19},            kCrossed, kFin100Yna, kN},
  {kFin100,     {33},                kAligned, kFin100Yeu, kFin100ZN},
  {kFin100,     {34, 35},            kCrossed, kFin100Yeu, kFin100ZN},
  {kFin100,     {49},                kAligned, kOne,       kFin100NotV},
  {kFin100,     {50, 51},            kCrossed, kOne,       kFin100NotV},
  {kFin100,     {66},                kAligned, kZero,      kFin100Paper66},

  {kFinMixed,   {1},                 kAligned, kOne,     kOne},
  {kFinMixed,   {2, 3},              kCrossed, kOne,     kOne},
  {kFinMixed,   {17},                kAligned, kMixed17, kN},
  {kFinMixed,   {18, 19},            kCrossed, kMixed18, kN},
  {kFinMixed,   {33},                kAligned, kMixed33, kMixedQ},
  {kFinMixed,   {34, 35},            kCrossed, kMixed34, kMixedQ},

  {kFin4Dom,    {1, 49},             kAligned, kOne, kOne},
  {kFin4Dom,    {2, 3, 50, 51},      kCrossed, kOne, kOne},
  {kFin4Dom,    {17, 33},            kAligned, kOne, kN},
  {kFin4Dom,    {18, 19, 34, 35},    kCrossed, kOne, kN},
};

// Papers that cannot be stapled at position 68 (the first row naming the
// machine decides; a row without machines stands for every other machine).
struct Exclusion68 {
  Family family;
  WORD machines[3];  // 0-terminated; empty: any machine not named before
  WORD papers[8];    // 0-terminated
};
const Exclusion68 kExclusions68[] = {
  {kFinQuellon, {162},           {7, 14, 513, 514}},
  {kFinQuellon, {109},           {7, 14, 93, 513, 514, 517}},
  {kFinQuellon, {},              {13, 5}},
  {kFinDom,     {},              {13}},
  {kFin100,     {144},           {7, 13, 93, 513, 514}},
  {kFin100,     {},              {13, 5}},
  {kFinMixed,   {144},           {7, 13, 93, 513, 514}},
  {kFinMixed,   {},              {13, 5}},
  {kFinMF,      {144},           {5, 7, 13, 14, 93, 513, 514, 517}},
  {kFinMF,      {162},           {13, 512}},
  {kFinMF,      {158, 186, 165}, {7, 13, 14, 93, 513, 514, 517}},
  {kFinMF,      {},              {13, 5}},
  {kFin4Dom,    {},              {7, 14, 93, 513, 514}},
};
// clang-format on

bool NotExcluded68(const Scene& s) {
  for (const Exclusion68& e : kExclusions68) {
    if (e.family != s.family) continue;
    bool machineMatches = e.machines[0] == 0;
    for (WORD m : e.machines)
      if (m != 0 && IsMachine(s.M, m)) machineMatches = true;
    if (machineMatches) return !InList(e.papers, s.P);
  }
  return true;
}

bool IsPaper(const Scene& s, WORD a) { return s.P == a; }
bool IsPaper(const Scene& s, WORD a, WORD b) { return s.P == a || s.P == b; }

bool EvalTerm(const Scene& s, Term term) {
  DrvContext* ctx = s.ctx;
  const uint64_t M = s.M;
  switch (term) {
    case kZero: return false;
    case kOne: return true;
    case kN: {
      const JudgeNaEuListFn list = kFamilies[s.family].naEuPunchOk;
      return list && list(ctx, s.P);
    }
    case kNot13: return !IsPaper(s, 13);
    case kNot9: return !IsPaper(s, 9);
    case kIs9: return IsPaper(s, 9);
    case kIs8: return IsPaper(s, 8);
    case kIs9or1: return IsPaper(s, 9, 1);
    case kExcluded68: return NotExcluded68(s);
    case kFinBFAnd68: return JudgeHasFinBF(ctx) && NotExcluded68(s);
    case kPunch2: return JudgeGetPunchUnitFlag(ctx, 1) != 0;
    case kPunchA4: return JudgeGetPunchUnitFlag(ctx, 0) != 0 && IsPaper(s, 9);
    case kQuellonT:
      return !(M == 144 && (IsSet(ctx, kJgQuellonFin4NA2) || IsSet(ctx, kJgQuellonFin4EU)) && IsPaper(s, 6));
    case kDomT: return !(IsSet(ctx, kJgDomFin4NA2) && !IsPaper(s, 9, 1));
    case kDomR: return !(IsSet(ctx, kJgDomFin4NA2) && IsPaper(s, 12));
    case kMFNotX: {
      const bool naOrEu = IsSet(ctx, kJgFin1NA) || IsSet(ctx, kJgFin1EU);
      const bool x = (M == 144 && naOrEu && IsPaper(s, 6)) || (M == 165 && naOrEu && IsPaper(s, 11, 6));
      return !x;
    }
    case kFin100Yna: {
      const bool na = IsSet(ctx, kJgFin3NA);
      if (M == 144) return !na || !IsPaper(s, 6);
      return M != 165 || !na || !IsPaper(s, 11, 6);
    }
    case kFin100Yeu: {
      const bool eu = IsSet(ctx, kJgFin3EU);
      if (M == 144) return !(eu && IsPaper(s, 6, 13));
      return M != 165 || !eu || !IsPaper(s, 11, 6);
    }
    case kFin100ZN: {
      const bool z = M != 144 || (IsSet(ctx, kJgFin3EU) && !IsPaper(s, 12));
      return z && EvalTerm(s, kN);
    }
    case kFin100NotV: return !(M == 144 && IsSet(ctx, kJgFin3NE) && IsPaper(s, 6));
    case kFin100Paper66:
      return IsPaper(s, 9, 256) || (s.P >= 384 && s.P <= 393) || IsPaper(s, 448, 449);
    case kMixed17: {
      const bool b = IsSet(ctx, kJgMixedB);
      if (M == 144) return !b || !IsPaper(s, 6);
      if (M == 165) return !(b && IsPaper(s, 11, 6));
      return true;
    }
    case kMixed18: {
      const bool b = IsSet(ctx, kJgMixedB);
      if (M == 144) return !b || !IsPaper(s, 6);
      if (M == 162 || M == 165) return !b || !IsPaper(s, 11, 6);
      return true;
    }
    case kMixed33: {
      const bool d = IsSet(ctx, kJgMixedD);
      if (M == 144) return !(d && IsPaper(s, 6, 13));
      if (M == 165) return !(d && IsPaper(s, 11, 6));
      return true;
    }
    case kMixed34: {
      const bool d = IsSet(ctx, kJgMixedD);
      if (M == 144) return !(d && IsPaper(s, 6, 13));
      if (M == 162 || M == 165) return !d || !IsPaper(s, 11, 6);
      return true;
    }
    case kMixedQ: {
      const bool q = M != 144 || (IsSet(ctx, kJgMixedD) && !IsPaper(s, 12));
      return q && EvalTerm(s, kN);
    }
  }
  return false;
}

bool EvalForm(const Scene& s, const PositionRule& r) {
  switch (r.form) {
    case kAligned:
      if (s.l && s.L) return EvalTerm(s, r.onL);
      if (s.p && !s.L) return EvalTerm(s, r.onP);
      return false;
    case kCrossed:
      if (s.l && !s.L) return EvalTerm(s, r.onL);
      if (s.p && s.L) return EvalTerm(s, r.onP);
      return false;
    case kLandFirst:
      if (s.l) return EvalTerm(s, r.onL);
      if (s.p) return EvalTerm(s, r.onP);
      return false;
    case kPortFeed: return s.p && EvalTerm(s, r.onP);
    case kAlways: return EvalTerm(s, r.onL);
  }
  return false;
}

// Answers `code` by the first row of `family` that names it; 0 when none.
template <size_t N>
uint32_t AnswerByRules(const PositionRule (&rules)[N], const Scene& s, WORD code) {
  for (const PositionRule& r : rules) {
    if (r.family != s.family || !InList(r.codes, code)) continue;
    return EvalForm(s, r) ? 1 : 0;
  }
  return 0;
}

WORD StapleCode(DrvContext* ctx) { return static_cast<WORD>(JudgeCachedGet(ctx, kJgStapleType)); }
WORD PunchCode(DrvContext* ctx) { return static_cast<WORD>(JudgeCachedGet(ctx, kJgPunchType)); }

bool IsFreeSizeOrUser(WORD paper) { return paper == 256 || (paper >= 384 && paper <= 393); }

uint32_t StapleType(DrvContext* ctx, Family family) {
  const FamilyRow& f = kFamilies[family];
  const WORD P = OutputPaper(ctx);
  // Fin50 staples no user-defined or numbered free size, whatever the tray.
  if (family == kFin50 && IsFreeSizeOrUser(P)) return 0;
  if (!f.installed(ctx) || !f.sizeOk(ctx, P, 0)) return 0;
  const Scene s = ReadScene(ctx, family, P);
  if (s.B == 0) return 0;
  return AnswerByRules(kStapleRules, s, StapleCode(ctx));
}

// ---- Sub-options --------------------------------------------------------------------------
// Groups of punch codes a sub-option allows.
enum : uint8_t {
  kCodes1to3 = 1,     // 1-3
  kCodes17to19 = 2,   // 17-19 (NA)
  kCodes33to35 = 4,   // 33-35 (EU)
  kCodes49to51 = 8,   // 49-51 (NE)
  kCode66 = 16,       // 66
};

bool CodeInGroups(WORD code, uint8_t groups) {
  if ((groups & kCodes1to3) && code >= 1 && code <= 3) return true;
  if ((groups & kCodes17to19) && code >= 17 && code <= 19) return true;
  if ((groups & kCodes33to35) && code >= 33 && code <= 35) return true;
  if ((groups & kCodes49to51) && code >= 49 && code <= 51) return true;
  if ((groups & kCode66) && code == 66) return true;
  return false;
}

// One sub-option of a family: the first row whose item is set (and whose
// machine, when it names one, is this machine) decides which punch codes
// the finisher makes. A no-punch item allows none. Rows of one item that
// depend on the machine come before the item's row for every machine.
struct SubOption {
  Family family;
  JudgeGetter item;
  WORD machine;  // 0: any machine
  uint8_t allowed;
};
// clang-format off
const SubOption kSubOptions[] = {
  {kFin2250,    kJgFin2000NoPunch,     0,   0},
  {kFin2250,    kJgFin3000NoPunch,     0,   0},
  {kFin2250,    kJgFin2000,            0,   kCodes1to3},
  {kFin2250,    kJgFin3000,            0,   kCodes1to3},
  {kFin2250,    kJgFin3000NA2,         0,   kCodes1to3},
  {kFin2250,    kJgFin3000EU2,         0,   kCodes1to3},
  {kFin2250,    kJgFin2000NA,          0,   kCodes1to3 | kCodes17to19},
  {kFin2250,    kJgFin2000EU,          0,   kCodes1to3 | kCodes33to35},
  {kFin2250,    kJgFin2000NE,          0,   kCodes49to51},
  {kFin2250,    kJgFin3000NA3,         0,   kCodes17to19},

  {kFinQuellon, kJgQuellonFin4NoPunch, 0,   0},
  {kFinQuellon, kJgQuellonFin1Dom,     0,   kCodes1to3},
  {kFinQuellon, kJgQuellonFin4NA2,     0,   kCodes1to3 | kCodes17to19},
  {kFinQuellon, kJgQuellonFin4EU,      0,   kCodes1to3 | kCodes33to35},
  {kFinQuellon, kJgQuellonFin4NE,      0,   kCodes49to51},

  {kFin50,      kJgFin2NoPunch,        0,   0},
  {kFin50,      kJgFin50,              109, kCodes1to3 | kCode66},
  {kFin50,      kJgFin50,              0,   kCodes1to3},
  {kFin50,      kJgFin2NA,             0,   kCodes1to3 | kCodes17to19},
  {kFin50,      kJgFin2EU,             0,   kCodes1to3 | kCodes33to35},
  {kFin50,      kJgFin2NE,             0,   kCodes49to51},

  // FinDom reads the FIN4 items as FinQuellon does, yet its EU variant
  // makes only 1-3 and the EU positions 33-35 come with Fin2Dom alone. This
  // looks inconsistent with FinQuellon, whose EU variant makes 1-3 and
  // 33-35, but it is kept on purpose: changing it would change which punch
  // positions FinDom printers have always offered.
  {kFinDom,     kJgDomFin4NoPunch,     0,   0},
  {kFinDom,     kJgDomFin1Dom,         0,   kCodes1to3},
  {kFinDom,     kJgDomFin4NA2,         0,   kCodes1to3 | kCodes17to19},
  {kFinDom,     kJgDomFin4EU,          0,   kCodes1to3},
  {kFinDom,     kJgDomFin4NE,          0,   kCodes49to51},
  {kFinDom,     kJgDomFin2Dom,         0,   kCodes33to35},

  {kFin100,     kJgFin3NoPunch,        0,   0},
  {kFin100,     kJgFin100,             144, kCodes1to3 | kCodes17to19},
  {kFin100,     kJgFin100,             165, kCodes1to3 | kCode66},
  {kFin100,     kJgFin100,             0,   kCodes1to3},
  {kFin100,     kJgFin3NA,             0,   kCodes1to3 | kCodes17to19},
  {kFin100,     kJgFin3EU,             0,   kCodes1to3 | kCodes33to35},
  {kFin100,     kJgFin3NE,             0,   kCodes49to51},

  {kFinMF,      kJgFin1NoPunch,        0,   0},
  {kFinMF,      kJgFinMF,              0,   kCodes1to3},
  {kFinMF,      kJgFin1NA,             0,   kCodes1to3 | kCodes17to19},
  {kFinMF,      kJgFin1EU,             0,   kCodes1to3 | kCodes33to35},
  {kFinMF,      kJgFin1NE,             0,   kCodes49to51},

  // FinMixed has no no-punch item; a and c are its plain variants.
  {kFinMixed,   kJgMixedA,             0,   kCodes1to3},
  {kFinMixed,   kJgMixedC,             0,   kCodes1to3},
  {kFinMixed,   kJgMixedB,             0,   kCodes17to19},
  {kFinMixed,   kJgMixedD,             0,   kCodes33to35},

  {kFin4Dom,    kJg4DomFin4NoPunch,    0,   0},
  {kFin4Dom,    kJgFin4Dom,            0,   kCodes1to3},
  {kFin4Dom,    kJg4DomFin4NA2,        0,   kCodes1to3 | kCodes17to19},
  {kFin4Dom,    kJg4DomFin4EU,         0,   kCodes1to3 | kCodes33to35},
  {kFin4Dom,    kJg4DomFin4NE,         0,   kCodes49to51},
};
// clang-format on

bool SubOptionAllows(DrvContext* ctx, Family family, uint64_t machine, WORD code) {
  for (const SubOption& o : kSubOptions) {
    if (o.family != family || !IsSet(ctx, o.item)) continue;
    if (o.machine != 0 && !IsMachine(machine, o.machine)) continue;
    return CodeInGroups(code, o.allowed);
  }
  return true;  // no sub-option set: every code passes
}

bool HasNoPunchSet(DrvContext* ctx, Family family) {
  for (const SubOption& o : kSubOptions)
    if (o.family == family && o.allowed == 0 && IsSet(ctx, o.item)) return true;
  return false;
}

uint32_t PunchType(DrvContext* ctx, Family family) {
  const FamilyRow& f = kFamilies[family];
  if (HasNoPunchSet(ctx, family) || !f.installed(ctx)) return 0;
  const WORD P = OutputPaper(ctx);
  if (!f.sizeOk(ctx, P, 1)) return 0;
  const uint64_t M = JudgeMachineCode(ctx);
  // A3 wide is fed to these finishers on machine 162 but never punched.
  if ((family == kFin50 || family == kFinQuellon) && M == 162 && P == 512) return 0;
  const Scene s = ReadScene(ctx, family, P);
  if (s.B == 0) return 0;
  const WORD c = PunchCode(ctx);
  if (!SubOptionAllows(ctx, family, M, c)) return 0;
  if ((family == kFin50 || family == kFin100 || family == kFinMF) && (M == 158 || M == 186 || M == 165) &&
      (P == 517 || P == 93))
    return 0;
  return AnswerByRules(kPunchRules, s, c);
}

// ---- FinBF11 --------------------------------------------------------------------------------
uint32_t FinBF11Po(DrvContext* ctx) {
  const WORD P = OutputPaper(ctx);
  return JudgeHasFinBF(ctx) && JudgeIsLargePaper(ctx, P) && JudgeMainTrayHoldsPaper(ctx, P, 0) ? 1 : 0;
}
uint32_t FinBF11La(DrvContext* ctx) {
  const WORD P = OutputPaper(ctx);
  return JudgeHasFinBF(ctx) && (P == 1 || P == 9 || P == 13) && JudgeMainTrayHoldsPaper(ctx, P, 1) ? 1 : 0;
}
uint32_t FinBF11A4(DrvContext* ctx) {
  const WORD P = OutputPaper(ctx);
  return JudgeHasFinBF(ctx) && (P == 9 || P == 1) && JudgeMainTrayHoldsPaper(ctx, P, 0) ? 1 : 0;
}
uint32_t FinBF11Mi(DrvContext* ctx) {
  if (!JudgeHasFinBF(ctx)) return 0;
  const WORD P = OutputPaper(ctx);
  const uint64_t M = JudgeMachineCode(ctx);
  // Legal reaches the middle staple only on these machines.
  if (P == 5 && M != 151 && M != 174 && M != 190) return 0;
  return (P == 9 || P == 1 || JudgeIsLargePaper(ctx, P)) && JudgeMainTrayHoldsPaper(ctx, P, 0) ? 1 : 0;
}

// ---- Staple edge ------------------------------------------------------------------------------
enum EdgeAnswer : uint8_t {
  kEdgeNone,     // 0
  kEdgeAligned,  // 2 on a landscape sheet, else 1
  kEdgeCrossed,  // 1 on a landscape sheet, else 2
  kEdgePort,     // 1
  kEdgeEither,   // 3
};
struct EdgeRow {
  WORD codes[9];  // 0-terminated
  EdgeAnswer answer;
};
// One finisher of the staple-edge order: the size test, the no-punch item
// (kJudgeGetterCount: the punch is not asked), the punch rows, the staple rows.
struct EdgeFamily {
  Family family;
  int wide;
  JudgeGetter noPunch;
  EdgeRow punch[2];
  EdgeRow staple[5];
};
// clang-format off
const EdgeFamily kEdgeOrder[] = {
  {kFinBF11, 0, kJudgeGetterCount, {},
   {{{33, 34}, kEdgeEither}, {{65}, kEdgeAligned}, {{66, 67}, kEdgeCrossed}, {{68}, kEdgePort}}},
  {kFinBrask, 0, kJudgeGetterCount, {},
   {{{49, 50}, kEdgeEither}, {{65}, kEdgeAligned}, {{66, 67}, kEdgeCrossed}}},
  {kFin50, 1, kJgFin2NoPunch,
   {{{1, 17, 33, 49}, kEdgeAligned}, {{2, 3, 18, 19, 34, 35, 50, 51, 66}, kEdgeCrossed}},
   {{{33, 65}, kEdgeAligned}, {{34, 66, 67}, kEdgeCrossed}, {{49, 50}, kEdgeEither}}},
  {kFinQuellon, 1, kJgQuellonFin4NoPunch,
   {{{1, 17, 33, 49}, kEdgeAligned}, {{2, 3, 18, 19, 34, 35, 50, 51}, kEdgeCrossed}},
   {{{33, 65}, kEdgeAligned}, {{34, 66, 67}, kEdgeCrossed}, {{49, 50}, kEdgeEither}, {{68}, kEdgePort}}},
};
// clang-format on

uint32_t EdgeValue(EdgeAnswer answer, bool landscape) {
  switch (answer) {
    case kEdgeNone: return 0;
    case kEdgeAligned: return landscape ? 2 : 1;
    case kEdgeCrossed: return landscape ? 1 : 2;
    case kEdgePort: return 1;
    case kEdgeEither: return 3;
  }
  return 0;
}

template <size_t N>
const EdgeRow* FindEdgeRow(const EdgeRow (&rows)[N], WORD code) {
  for (const EdgeRow& r : rows)
    if (r.answer != kEdgeNone && InList(r.codes, code)) return &r;
  return nullptr;
}

}  // namespace

// ---- Public judges: the template members --------------------------------------------------------

#define ZELT_FIN_PORT_LAND_STAPLE(F)                                                   \
  uint32_t Judge##F##PortSet(DrvContext* ctx) { return PortSet(ctx, k##F); }             \
  uint32_t Judge##F##LandSet(DrvContext* ctx) { return LandSet(ctx, k##F); }             \
  uint32_t Judge##F##StapleSize(DrvContext* ctx) { return StapleSizes(ctx, k##F); }      \
  uint32_t Judge##F##StapleType(DrvContext* ctx) { return StapleType(ctx, k##F); }
#define ZELT_FIN_PUNCH(F)                                                                \
  uint32_t Judge##F##PunchSize(DrvContext* ctx) { return PunchSizes(ctx, k##F); }        \
  uint32_t Judge##F##NaEuPunchSize(DrvContext* ctx) { return NaEuPunchSizes(ctx, k##F); } \
  uint32_t Judge##F##PunchType(DrvContext* ctx) { return PunchType(ctx, k##F); }

ZELT_FIN_PORT_LAND_STAPLE(Fin2250)
ZELT_FIN_PUNCH(Fin2250)
ZELT_FIN_PORT_LAND_STAPLE(FinQuellon)
ZELT_FIN_PUNCH(FinQuellon)
ZELT_FIN_PORT_LAND_STAPLE(Type14)
ZELT_FIN_PORT_LAND_STAPLE(Fin50)
ZELT_FIN_PUNCH(Fin50)
ZELT_FIN_PORT_LAND_STAPLE(FinBrask)
ZELT_FIN_PORT_LAND_STAPLE(FinDom)
ZELT_FIN_PUNCH(FinDom)
ZELT_FIN_PORT_LAND_STAPLE(Fin100)
ZELT_FIN_PUNCH(Fin100)
ZELT_FIN_PORT_LAND_STAPLE(FinMF)
ZELT_FIN_PUNCH(FinMF)
ZELT_FIN_PORT_LAND_STAPLE(FinMixed)
ZELT_FIN_PUNCH(FinMixed)
ZELT_FIN_PORT_LAND_STAPLE(Fin3Dom)
ZELT_FIN_PORT_LAND_STAPLE(Fin4Dom)
ZELT_FIN_PUNCH(Fin4Dom)

#undef ZELT_FIN_PORT_LAND_STAPLE
#undef ZELT_FIN_PUNCH

// ---- FinBF11: its own members ---------------------------------------------------------------------

uint32_t JudgeFinBF11PortSet(DrvContext* ctx) { return FinBF11Po(ctx); }
uint32_t JudgeFinBF11LandSet(DrvContext* ctx) { return FinBF11La(ctx); }
uint32_t JudgeFinBF11A4LTSet(DrvContext* ctx) { return FinBF11A4(ctx); }
uint32_t JudgeFinBF11MiddleSet(DrvContext* ctx) { return FinBF11Mi(ctx); }

uint32_t JudgeFinBF11StapleSize(DrvContext* ctx) {
  const WORD P = OutputPaper(ctx);
  // B5 is stapled when it lies for landscape feed in the main source.
  return JudgeFinBFSizeOk(ctx, P, 0) || (P == 13 && JudgeMainTrayHoldsPaper(ctx, P, 1)) ? 1 : 0;
}

uint32_t JudgeFinBF11StapleType(DrvContext* ctx) {
  if (!JudgeHasFinBF(ctx)) return 0;
  const WORD s = StapleCode(ctx);
  const bool L = JudgeIsSheetLandscape(ctx) != 0;
  const uint64_t M = JudgeMachineCode(ctx);
  // Machines 174 and 190 also staple at the side positions 49 and 50, on
  // the portrait and A4/Letter sets; every other code answers as on the
  // other machines (other machines do not make 49 and 50 at all).
  if ((M == 174 || M == 190) && (s == 49 || s == 50)) {
    const bool set = FinBF11Po(ctx) || FinBF11A4(ctx);
    return set && (s == 49 ? !L : L) ? 1 : 0;
  }
  switch (s) {
    case 33:
    case 34: return FinBF11Po(ctx) || FinBF11La(ctx) || FinBF11A4(ctx) ? 1 : 0;
    case 65: return (FinBF11Po(ctx) && !L) || (FinBF11La(ctx) && L) ? 1 : 0;
    case 66:
    case 67: return (FinBF11Po(ctx) && L) || (FinBF11La(ctx) && !L) ? 1 : 0;
    case 68: return FinBF11Mi(ctx);
    default: return 0;
  }
}

// ---- Staple edge ----------------------------------------------------------------------------------

uint32_t JudgeStapleEdgeKind(DrvContext* ctx) {
  // The first installed finisher of the order FinBF11, FinBrask, Fin50
  // decides; without any of them FinQuellon does, and without it too the
  // kind is 0.
  const EdgeFamily* e = nullptr;
  for (const EdgeFamily& candidate : kEdgeOrder) {
    if (candidate.family == kFinQuellon || kFamilies[candidate.family].installed(ctx)) {
      e = &candidate;
      break;
    }
  }
  if (!e || !kFamilies[e->family].installed(ctx)) return 0;
  const WORD P = OutputPaper(ctx);
  if (!kFamilies[e->family].sizeOk(ctx, P, e->wide)) return 0;
  const bool L = JudgeIsSheetLandscape(ctx) != 0;
  if (e->noPunch != kJudgeGetterCount && !IsSet(ctx, e->noPunch) && IsSet(ctx, kJgFuncSelectPunch)) {
    if (const EdgeRow* r = FindEdgeRow(e->punch, PunchCode(ctx))) return EdgeValue(r->answer, L);
  }
  if (!IsSet(ctx, kJgFuncSelectStaple)) return 3;
  const EdgeRow* r = FindEdgeRow(e->staple, StapleCode(ctx));
  return r ? EdgeValue(r->answer, L) : 0;
}

uint32_t JudgeIsStapleEdgeKind1(DrvContext* ctx) { return JudgeStapleEdgeKind(ctx) == 1 ? 1 : 0; }

uint32_t JudgeIsStapleEdgeKind2(DrvContext* ctx) { return JudgeStapleEdgeKind(ctx) == 2 ? 1 : 0; }
