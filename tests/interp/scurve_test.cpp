// Speed profiles: durations of hand-worked blocks, and the invariants every
// block keeps (it covers its length, its speeds stay within their bounds, its
// durations are finite and not negative).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "interp/scurve.h"
#include "interp/speedprofile.h"

namespace {

struct Block {
  double vs, ve, a0, a1, vmax, A, J, L;
};

std::array<double, 7> Durations(const SCurveProfile& p) { return {p.T1, p.T2, p.T3, p.T4, p.T5, p.T6, p.T7}; }
std::array<double, 5> Durations(const FivePhaseProfile& p) { return {p.T1, p.T2, p.T3, p.T4, p.T5}; }

struct SevenCase {
  const char* name;
  Block b;
  std::array<double, 7> T;
};

TEST(SCurveProfile, HandWorkedBlocks) {
  const SevenCase cases[] = {
      // Jerk ramps of A/J = 0.1 s reach 100 mm/s exactly: no constant phase.
      {"jerk ramps only", {0, 0, 0, 0, 100, 1000, 10000, 100}, {0.1, 0, 0.1, 0.8, 0.1, 0, 0.1}},
      // 200 mm/s needs 0.1 s at full acceleration on each side.
      {"constant phases", {0, 0, 0, 0, 200, 1000, 10000, 100}, {0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1}},
      {"already at speed", {50, 50, 0, 0, 50, 1000, 10000, 10}, {0, 0, 0, 0.2, 0, 0, 0}},
      // Within 0.005 mm/s of the target counts as the target.
      {"just below target", {49.996, 50, 0, 0, 50, 1000, 10000, 10}, {0, 0, 0, 0.2, 0, 0, 0}},
      {"shorter than 0.001 mm", {30, 0, 0, 0, 80, 1000, 10000, 0.0005}, {0, 0, 0, plan::kPeriod, 0, 0, 0}},
      // Above the target: brake at A to the target, cruise, brake to the end.
      {"slow down", {100, 0, 0, 0, 50, 1000, 10000, 100}, {0, 0.05, 0, 1.9, 0, 0.05, 0}},
      // Too short to brake, and hardly any braking needed: run at the start speed.
      {"slow down, too short", {10, 9.995, 0, 0, 9.995, 0.5, 10000, 0.08}, {0, 0, 0, 0.008, 0, 0, 0}},
  };
  for (const SevenCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCurveProfile p;
    const Block& b = c.b;
    double total = PlanSCurveProfile(p, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
    double sum = 0;
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(Durations(p)[i], c.T[i], 1e-4) << "phase " << i + 1;
      sum += c.T[i];
    }
    EXPECT_NEAR(total, sum, 1e-4);
  }
}

struct FiveCase {
  const char* name;
  Block b;
  std::array<double, 5> T;
};

TEST(FivePhaseProfile, HandWorkedBlocks) {
  const FiveCase cases[] = {
      {"full acceleration at target speed", {50, 50, 1000, 1000, 50, 1000, 10000, 10}, {0, 0, 0.2, 0, 0}},
      // Ramps of 0.1 s to 50 mm/s, then 0.15 s at A to 200 mm/s, and back.
      {"ramps and constant phases", {0, 0, 0, 0, 200, 1000, 10000, 100}, {0.1, 0.15, 0.2958333, 0.15, 0.1}},
      {"shorter than 0.001 mm", {30, 0, 0, 0, 80, 1000, 10000, 0.0005}, {0, 0, plan::kPeriod, 0, 0}},
      {"slow down", {100, 0, 0, 0, 50, 1000, 10000, 100}, {0, 0.05, 1.9, 0.05, 0}},
  };
  for (const FiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    FivePhaseProfile p;
    const Block& b = c.b;
    double total = PlanFivePhaseProfile(p, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(Durations(p)[i], c.T[i], 2e-4) << "phase " << i + 1;
      sum += c.T[i];
    }
    EXPECT_NEAR(total, sum, 2e-4);
  }
}

// Blocks of every shape: long and short, rising and falling, slow and fast
// targets. Braking harder than A cannot be avoided when the block is shorter
// than the braking itself; those blocks are left out.
std::vector<Block> Grid() {
  std::vector<Block> out;
  for (double vmax : {3.0, 40.0, 250.0})
    for (double fs : {0.0, 0.3, 0.999, 1.0})
      for (double fe : {0.0, 0.5, 1.0})
        for (double L : {0.06, 0.4, 3.0, 60.0})
          for (double A : {150.0, 2500.0})
            for (double J : {2000.0, 60000.0}) {
              Block b{fs * vmax, fe * vmax, 0, 0, vmax, A, J, L};
              if ((b.vs * b.vs - b.ve * b.ve) / (2 * A) >= L) continue;
              out.push_back(b);
            }
  return out;
}

template <size_t N>
void CheckInvariants(const Block& b, double total, const std::array<double, N>& T, double covered,
                     const std::vector<double>& speeds) {
  SCOPED_TRACE(::testing::Message() << "vs " << b.vs << " ve " << b.ve << " vmax " << b.vmax << " A " << b.A << " J "
                                    << b.J << " L " << b.L);
  ASSERT_TRUE(std::isfinite(total));
  for (double t : T) {
    ASSERT_TRUE(std::isfinite(t));
    EXPECT_GE(t, 0.0);
  }
  EXPECT_NEAR(covered, b.L, 0.002 + 1e-4 * b.L);
  const double bound = std::max(b.vs, b.vmax);
  for (double v : speeds) {
    EXPECT_LE(v, bound * 1.005 + 0.01);
    EXPECT_GE(v, -0.01);
  }
}

TEST(SCurveProfile, EveryBlockKeepsItsInvariants) {
  for (const Block& b : Grid()) {
    SCurveProfile p;
    double total = PlanSCurveProfile(p, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
    CheckInvariants(b, total, Durations(p), p.S7, {p.V0, p.V1, p.V2, p.V3, p.V4, p.V5, p.V6, p.V7});
  }
}

TEST(FivePhaseProfile, EveryBlockKeepsItsInvariants) {
  for (const Block& b : Grid()) {
    FivePhaseProfile p;
    double total = PlanFivePhaseProfile(p, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
    CheckInvariants(b, total, Durations(p), p.S5, {p.V0, p.V1, p.V2, p.V3, p.V4, p.V5});
  }
}

// Planned with what the previous block left behind, every block comes out as
// when planned alone, to the last bit of every field: the grid's blocks each
// planned again with the same speeds (or at full acceleration) and at lengths
// that leave no room to cruise or fall below the shortest block. `plan` plans
// a block alone (no memo), into a copy (a profile given) or into the memo.
template <class Profile, class Memo, class Plan>
void ExpectKeptWorkGivesTheSameBits(Plan plan) {
  Memo memo;
  int checked = 0;
  for (const Block& g : Grid()) {
    for (double scale : {1.0, 1.0 + 1e-12, 0.5, 3.0, 1e-4, 1.0, 1.0}) {
      Block b = g;
      b.L *= scale;
      // Blocks that start and end at full acceleration, as along an arc.
      if (scale == 1.0 && checked % 2 == 1) b.a0 = b.a1 = b.A;
      Profile alone, kept;
      const double a = plan(b, &alone, nullptr);
      const double k = plan(b, &kept, &memo);
      ASSERT_EQ(std::memcmp(&a, &k, sizeof a), 0) << b.L;
      ASSERT_EQ(std::memcmp(&alone, &kept, sizeof alone), 0) << b.L;
      // The memo's own profile, which a block with the same speeds only
      // partly writes, and the entry point that plans into it alone.
      ASSERT_EQ(std::memcmp(&alone, &memo.profile, sizeof alone), 0) << b.L;
      const double again = plan(b, nullptr, &memo);
      ASSERT_EQ(std::memcmp(&a, &again, sizeof a), 0) << b.L;
      ASSERT_EQ(std::memcmp(&alone, &memo.profile, sizeof alone), 0) << b.L;
      // After a block that differs in one of the speeds or limits alone.
      if (scale == 3.0) {
        for (double Block::*input :
             {&Block::vs, &Block::ve, &Block::a0, &Block::a1, &Block::vmax, &Block::A, &Block::J}) {
          Block other = b;
          other.*input = other.*input * 1.01 + 0.01;
          memo = Memo{};  // (else `other` might take what `b` left)
          plan(other, nullptr, &memo);
          const double after = plan(b, nullptr, &memo);
          ASSERT_EQ(std::memcmp(&a, &after, sizeof a), 0) << b.L;
          ASSERT_EQ(std::memcmp(&alone, &memo.profile, sizeof alone), 0) << b.L;
        }
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(FivePhaseProfile, KeptWorkGivesTheSameBits) {
  ExpectKeptWorkGivesTheSameBits<FivePhaseProfile, FivePhaseMemo>(
      [](const Block& b, FivePhaseProfile* p, FivePhaseMemo* memo) {
        if (!memo) return PlanFivePhaseProfile(*p, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
        if (!p) return PlanFivePhaseProfile(*memo, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
        return PlanFivePhaseProfile(*p, *memo, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
      });
}

TEST(SCurveProfile, KeptWorkGivesTheSameBits) {
  ExpectKeptWorkGivesTheSameBits<SCurveProfile, SCurveMemo>([](const Block& b, SCurveProfile* p, SCurveMemo* memo) {
    if (!memo) return PlanSCurveProfile(*p, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
    if (!p) return PlanSCurveProfile(*memo, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
    return PlanSCurveProfile(*p, *memo, b.vs, b.ve, b.a0, b.a1, b.vmax, b.A, b.J, b.L);
  });
}

TEST(SpeedBounds, JerkStopDistanceJoinsItsBranches) {
  const double A = 1000, J = 10000, vj = A * A / (2 * J);  // 50 mm/s
  const double atJoint = J * std::pow(A / J, 3) * plan::kSixth;
  EXPECT_NEAR(JerkStopDistance(vj, A, J), atJoint, 1e-9);
  EXPECT_NEAR(JerkStopDistance(vj * (1 + 1e-9), A, J), atJoint, 1e-6);
  // Beyond the ramp the speed grows at A: 50 -> 150 mm/s takes 10 mm more.
  EXPECT_NEAR(JerkStopDistance(150, A, J), atJoint + 10, 1e-9);
}

TEST(SpeedBounds, MaxSpeedWithinDistance) {
  // From rest: the jerk ramp reaches 50 mm/s after 1.667 mm, then A = 1000.
  const double A = 1000, J = 10000, vj = 50, sj = J * std::pow(A / J, 3) * plan::kSixth;
  double v = MaxSpeedWithinDistance(0, 200, 0, vj, A, J, 0, sj, 10);
  EXPECT_NEAR((v - vj) * (v + vj) / (2 * A) + sj, 10, 0.003);
  EXPECT_EQ(MaxSpeedWithinDistance(0, 200, 0, vj, A, J, 0, sj, 0.002), 0.5);
}

TEST(TrapezoidProfile, Durations) {
  EXPECT_EQ(PlanTrapezoidProfile(10, 0, 50, 1000, 0.0005), plan::kPeriod);
  // 0.1 s up to 100 mm/s, 0.9 s cruise, 0.1 s down.
  EXPECT_NEAR(PlanTrapezoidProfile(0, 0, 100, 1000, 100), 1.1, 1e-9);
  // Too short for the target: peak at sqrt(A s) = 100 mm/s over 10 mm.
  EXPECT_NEAR(PlanTrapezoidProfile(0, 0, 400, 1000, 10), 0.2, 1e-9);
  // From above the target, too short to brake to it: one braking to the end.
  EXPECT_NEAR(PlanTrapezoidProfile(100, 0, 20, 1000, 2), 2 * 2 / 100.0, 1e-9);
}

}  // namespace
