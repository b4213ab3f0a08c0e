// Interpretation of a lexed block: modal state, transforms and the segment.

#include <cmath>
#include <numbers>

#include "interp/gcodenumbers.h"
#include "interp/gcodeparser.h"
#include "interp/progerror.h"

namespace {

// The plane's first, second and third axis (0 X, 1 Y, 2 Z).
struct PlaneAxes {
  int a1, a2, a3;
};
// The axes follow the cyclic order X, Y, Z, so ZX starts with Z. That lets one set of arc formulas
// keep the same turning sense in all three planes.
PlaneAxes AxesOf(int plane) {
  if (plane == kGCodePlaneZX) return {2, 0, 1};
  if (plane == kGCodePlaneYZ) return {1, 2, 0};
  return {0, 1, 2};
}

// The axis that drills in a plane.
int DrillAxisOf(int plane) { return plane == kGCodePlaneZX ? 1 : plane == kGCodePlaneYZ ? 0 : 2; }

// Goes into the high byte of an arc's kind, above the G number: G2 in XY gives 0x1702.
int ArcPlaneByte(int plane) { return plane == kGCodePlaneZX ? 0x18 : plane == kGCodePlaneYZ ? 0x19 : 0x17; }

// Which axes a mirror code flips in a plane; a code without a meaning in
// the plane (the plane changed since G51) flips none.
void MirrorFlips(int plane, int code, bool flip[3]) {
  // The code is read against the plane given, not the one it was set in: 2 flips X in XY, Z in YZ
  // and nothing in ZX. The -1 left by G50 matches no test.
  flip[0] = flip[1] = flip[2] = false;
  if (plane == kGCodePlaneXY) {
    if (code == 2 || code == 0) flip[0] = true;
    if (code == 1 || code == 0) flip[1] = true;
  } else if (plane == kGCodePlaneZX) {
    if (code == 3 || code == 0) flip[0] = true;
    if (code == 1 || code == 0) flip[2] = true;
  } else {
    if (code == 3 || code == 0) flip[1] = true;
    if (code == 2 || code == 0) flip[2] = true;
  }
}

// Sine and cosine of whole degrees 0..359; the quarter turns come out exact.
void SinCosDegrees(int degrees, double* s, double* c) {
  // Expects 0..359. The quarter turns are listed because pi is not exact in a double, and std::cos
  // of 90 degrees would give about 6e-17 instead of 0.
  switch (degrees) {
    case 0:
      *s = 0;
      *c = 1;
      return;
    case 90:
      *s = 1;
      *c = 0;
      return;
    case 180:
      *s = 0;
      *c = -1;
      return;
    case 270:
      *s = -1;
      *c = 0;
      return;
    default: {
      const double rad = degrees * std::numbers::pi / 180.0;
      *s = std::sin(rad);
      *c = std::cos(rad);
    }
  }
}

void Store(float dst[3], const double src[3]) {
  for (int i = 0; i < 3; ++i) dst[i] = ToFloat32(src[i]);
}

}  // namespace

// Resolves the axis words to an absolute point and also writes it back into the block, for axes
// without a word too. SetupRotation and SetupScaling depend on that write-back. In G91 a second
// call on the same block would add the position again: at X 10, X5 becomes 15, and then 25.
void CGCodeParser::Target(GCodeBlock* block, double target[3]) const {
  const bool has[3] = {block->hasX, block->hasY, block->hasZ};
  float* word[3] = {&block->x, &block->y, &block->z};
  for (int i = 0; i < 3; ++i) {
    const double w = has[i] ? *word[i] : 0.0;
    if (m_state.absolute)
      target[i] = has[i] ? w : m_state.pos[i];
    else
      target[i] = m_state.pos[i] + w;
    *word[i] = ToFloat32(target[i]);
  }
}

// Finds the centre by going from the chord's midpoint at right angles to the chord by h. From
// (0,0) to (10,0) with R 13, half the chord is 5 and h is 12, so G2 gives (5,-12) and G3 gives
// (5,12). Without an R word m_lastR is used.
bool CGCodeParser::ArcCentreFromRadius(const GCodeBlock& block, int g, const double target[3],
                                       double centre[3]) const {
  const PlaneAxes ax = AxesOf(m_state.plane);
  const double radius = block.hasR ? block.r : m_lastR;
  const double d1 = target[ax.a1] - m_state.pos[ax.a1];
  const double d2 = target[ax.a2] - m_state.pos[ax.a2];
  const double chord = std::sqrt(d1 * d1 + d2 * d2);
  // A radius with the end on the start names no circle.
  if (chord == 0) return false;
  const double h2 = radius * radius - chord * chord / 4;
  const double h = h2 > 0 ? std::sqrt(h2) : 0;  // too long a chord: its midpoint
  const double u1 = d1 / chord, u2 = d2 / chord;
  double o1, o2;
  // A negative R picks the centre on the other side of the chord, which makes the arc go the long
  // way round.
  if ((g == 2 && radius > 0) || (g == 3 && radius < 0)) {
    o1 = d1 / 2 + h * u2;
    o2 = d2 / 2 - h * u1;
  } else {
    o1 = d1 / 2 - h * u2;
    o2 = d2 / 2 + h * u1;
  }
  centre[ax.a1] = m_state.pos[ax.a1] + o1;
  centre[ax.a2] = m_state.pos[ax.a2] + o2;
  // The centre keeps the start's coordinate on the axis outside the plane.
  centre[ax.a3] = m_state.pos[ax.a3];
  return true;
}

void CGCodeParser::SetupMirror(const GCodeBlock& block) {
  GCodeModalState& st = m_state;
  const bool has[3] = {block.hasX, block.hasY, block.hasZ};
  const float word[3] = {block.x, block.y, block.z};
  const PlaneAxes ax = AxesOf(st.plane);
  const bool first = has[ax.a1], second = has[ax.a2];
  // Only the plane's own axes count here. On failure the earlier mirror code and positions stay as
  // they were.
  if (!first && !second) {
    Fail(kProgErrNoMirrorAxis);
    return;
  }
  // Codes: both plane axes 0; XY: X 2, Y 1; ZX: X 3, Z 1; YZ: Y 3, Z 2.
  int code;
  if (first && second)
    code = 0;
  else if (st.plane == kGCodePlaneXY)
    code = first ? 2 : 1;
  else if (st.plane == kGCodePlaneZX)
    code = second ? 3 : 1;  // second axis of ZX is X
  else
    code = first ? 3 : 2;
  st.mirrorAxes = code;
  // Axes without a word keep the mirror position of an earlier G51.
  for (int i = 0; i < 3; ++i)
    if (has[i]) st.mirrorAt[i] = word[i];
}

// Reflects about the stored position: with the mirror at 10, a coordinate of 3 becomes 2 * 10 - 3
// = 17.
void CGCodeParser::MirrorPoint(const double in[3], double out[3]) const {
  bool flip[3];
  MirrorFlips(m_state.plane, m_state.mirrorAxes, flip);
  for (int i = 0; i < 3; ++i) out[i] = flip[i] ? 2.0 * m_state.mirrorAt[i] - in[i] : in[i];
}

// Needs Target to have run on the block, since the centre is read from the words without looking
// at the has flags.
void CGCodeParser::SetupRotation(const GCodeBlock& block) {
  GCodeModalState& st = m_state;
  // Whole degrees, 0..359; fmod first so that no size of R overflows.
  int degrees = static_cast<int>(std::fmod(std::trunc(static_cast<double>(block.r)), 360.0));
  if (degrees < 0) degrees += 360;
  st.rotationDegrees = degrees;
  double s, c;
  SinCosDegrees(degrees, &s, &c);
  st.rotationSin = ToFloat32(s);
  st.rotationCos = ToFloat32(c);
  const PlaneAxes ax = AxesOf(st.plane);
  const float word[3] = {block.x, block.y, block.z};
  st.rotationCentre[ax.a1] = word[ax.a1];
  st.rotationCentre[ax.a2] = word[ax.a2];
}

// Turns the plane's first axis towards its second and leaves the third alone. At 90 degrees about
// (10,0) in XY, (15,0) goes to (10,5). In ZX the first axis is Z, so the signs look reversed
// against XY. in and out must be different arrays, as out is written while in is still being read.
void CGCodeParser::RotatePoint(const double in[3], double out[3]) const {
  const double s = m_state.rotationSin, c = m_state.rotationCos;
  const float* ctr = m_state.rotationCentre;
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
  if (m_state.plane == kGCodePlaneXY) {
    out[0] = c * (in[0] - ctr[0]) - s * (in[1] - ctr[1]) + ctr[0];
    out[1] = s * (in[0] - ctr[0]) + c * (in[1] - ctr[1]) + ctr[1];
  } else if (m_state.plane == kGCodePlaneZX) {
    out[0] = c * (in[0] - ctr[0]) + s * (in[2] - ctr[2]) + ctr[0];
    out[2] = c * (in[2] - ctr[2]) - s * (in[0] - ctr[0]) + ctr[2];
  } else {
    out[1] = c * (in[1] - ctr[1]) - s * (in[2] - ctr[2]) + ctr[1];
    out[2] = c * (in[2] - ctr[2]) + s * (in[1] - ctr[1]) + ctr[2];
  }
}

// Like SetupRotation, takes the centre from words that Target has already made absolute.
void CGCodeParser::SetupScaling(const GCodeBlock& block) {
  GCodeModalState& st = m_state;
  st.scale = block.p;
  const PlaneAxes ax = AxesOf(st.plane);
  const float word[3] = {block.x, block.y, block.z};
  st.scaleCentre[ax.a1] = word[ax.a1];
  st.scaleCentre[ax.a2] = word[ax.a2];
}

// The centre is the fixed point: with scale 2 and centre 10, a coordinate of 13 becomes 16. The
// axis outside the plane is not scaled.
void CGCodeParser::ScalePoint(const double in[3], double out[3]) const {
  const PlaneAxes ax = AxesOf(m_state.plane);
  const float* ctr = m_state.scaleCentre;
  out[ax.a1] = (in[ax.a1] - ctr[ax.a1]) * m_state.scale + ctr[ax.a1];
  out[ax.a2] = (in[ax.a2] - ctr[ax.a2]) * m_state.scale + ctr[ax.a2];
  out[ax.a3] = in[ax.a3];
}

// One transform at a time: mirror, else rotation, else scaling.
bool CGCodeParser::Transform(const double in[3], double out[3]) const {
  if (m_state.mirrorOn)
    MirrorPoint(in, out);
  else if (m_state.rotationOn)
    RotatePoint(in, out);
  else if (m_state.scalingOn)
    ScalePoint(in, out);
  else
    return false;
  return true;
}

// Works through the G codes in the order they stand, so a plane, G90/G91 or transform code affects
// the codes after it in the same block. Moves made under a transform store their end in
// st.transformed and leave st.pos alone; G24, G50 and G69 bring the two together again.
void CGCodeParser::ApplyBlock(GCodeBlock* block, GCodeSegment* seg) {
  GCodeModalState& st = m_state;
  *seg = GCodeSegment{};
  // G53 holds for one block only.
  st.g53 = false;

  // Axis words without a motion code repeat the modal motion.
  if (st.motion >= 0 && (block->hasX || block->hasY || block->hasZ)) {
    if (block->gCount == 0) {
      block->g[0] = st.motion;
      block->gCount = 1;
    } else if (block->gCount == 1 && block->g[0] >= 41 && block->g[0] <= 44) {
      // The motion is put after the compensation code, so the offset is set before the move is
      // built. After a G1, a block with G41 and X10 runs as G41, then G1.
      block->g[1] = st.motion;
      block->gCount = 2;
    }
  }

  auto setEnd = [seg](const double p[3]) {
    seg->endX = ToFloat32(p[0]);
    seg->endY = ToFloat32(p[1]);
    seg->endZ = ToFloat32(p[2]);
  };
  // Switching a transform off moves nothing, so the transformed point becomes the position that
  // later incremental words count from.
  auto transformedToProgrammed = [&st] {
    for (int i = 0; i < 3; ++i) st.pos[i] = st.transformed[i];
  };
  // Set by the drilling cycles, which work out their own R level; the closing part would otherwise
  // overwrite it with the plain R word.
  bool rLevelSet = false;

  for (int k = 0; k < block->gCount; ++k) {
    const int g = block->g[k];
    switch (g) {
      case 0:
      case 1: {
        seg->kind = g;
        double target[3], end[3];
        Target(block, target);
        if (Transform(target, end)) {
          Store(st.transformed, end);
        } else {
          for (int i = 0; i < 3; ++i) end[i] = target[i];
          Store(st.pos, target);
        }
        setEnd(end);
        st.motion = g;
        break;
      }
      case 2:
      case 3: {
        seg->kind = (ArcPlaneByte(st.plane) << 8) | g;
        double target[3], centre[3];
        Target(block, target);
        const bool ijk = block->hasI || block->hasJ || block->hasK;
        // R and a centre contradict each other. The return also skips the closing part, so the
        // block's F, S and T words are not taken over.
        if (block->hasR && ijk) {
          Fail(kProgErrRadiusAndCentre);
          return;
        }
        if (block->hasR || !ijk) {
          if (!ArcCentreFromRadius(*block, g, target, centre)) {
            // No circle: the block moves nothing and the position stays.
            Fail(kProgErrArcCentreMissing);
            seg->kind = kGCodeNoMove;
            // The arc code still becomes the modal motion, and the break lets the block's other
            // words be applied.
            st.motion = g;
            break;
          }
        } else {
          // With incremental centres I, J and K count from the arc's start: I5 at X 20 gives 25.
          // Otherwise they are taken as they stand.
          const double off = m_settings.arcIjkIncremental ? 1.0 : 0.0;
          centre[0] = block->i + off * st.pos[0];
          centre[1] = block->j + off * st.pos[1];
          centre[2] = block->k + off * st.pos[2];
        }
        double end[3], c[3];
        // Mirroring is handled apart from Transform because it can change the arc's direction,
        // which rotation and scaling here leave as it is.
        if (st.mirrorOn) {
          // Flipping one plane axis turns the arc's direction round.
          bool flip[3];
          MirrorFlips(st.plane, st.mirrorAxes, flip);
          const PlaneAxes ax = AxesOf(st.plane);
          // With both axes flipped the mirror amounts to a half turn, and the direction stays.
          // With one flipped, 0x1702 becomes 0x1703.
          if (flip[ax.a1] != flip[ax.a2]) seg->kind ^= 1;
          MirrorPoint(centre, c);
          MirrorPoint(target, end);
          Store(st.transformed, end);
        } else if (Transform(target, end)) {
          Transform(centre, c);
          Store(st.transformed, end);
        } else {
          for (int i = 0; i < 3; ++i) {
            end[i] = target[i];
            c[i] = centre[i];
          }
          Store(st.pos, target);
        }
        setEnd(end);
        seg->centreX = ToFloat32(c[0]);
        seg->centreY = ToFloat32(c[1]);
        seg->centreZ = ToFloat32(c[2]);
        st.motion = g;
        break;
      }
      case 4:
        seg->kind = kGCodeDwell;
        seg->p = block->p;
        break;
      case 17: st.plane = kGCodePlaneXY; break;
      case 18: st.plane = kGCodePlaneZX; break;
      case 19: st.plane = kGCodePlaneYZ; break;
      case 20: st.inch = true; break;
      case 21:
      case 71: st.inch = false; break;
      case 24:
        st.scalingOn = false;
        transformedToProgrammed();
        break;
      case 25: {
        st.scalingOn = true;
        seg->kind = kGCodeRapid;
        double target[3], pos[3], end[3];
        // Called for its write-back: SetupScaling reads the centre from the block, and target
        // itself goes unused.
        Target(block, target);
        SetupScaling(*block);
        for (int i = 0; i < 3; ++i) pos[i] = st.pos[i];
        // The present position is scaled too, and the segment is a rapid to the result. At X 10
        // with centre 0 and P 2 it goes to X 20.
        ScalePoint(pos, end);
        setEnd(end);
        Store(st.transformed, end);
        break;
      }
      case 28: {
        seg->kind = kGCodeHome;
        double target[3];
        Target(block, target);
        setEnd(target);
        // The segment ends at the intermediate point, which is also kept in g28, while the
        // programmed position continues from zero on all axes.
        for (int i = 0; i < 3; ++i) {
          st.g28[i] = target[i];
          st.pos[i] = 0;
        }
        break;
      }
      case 29: {
        seg->kind = kGCodeFromHome;
        double target[3];
        Target(block, target);
        setEnd(target);
        Store(st.pos, target);
        break;
      }
      case 40:
        st.radiusComp = -1;
        seg->d = st.d = kNoOffsetNumber;
        break;
      case 41:
      case 42:
        // 0 stands for G41 and 1 for G42; -1, set by G40, means off. lengthComp follows the same
        // pattern for G43, G44 and G49.
        st.radiusComp = g - 41;
        seg->d = st.d = block->d;
        break;
      case 43:
      case 44:
        st.lengthComp = g - 43;
        seg->h = st.h = block->h;
        break;
      case 49:
        st.lengthComp = -1;
        seg->h = st.h = kNoOffsetNumber;
        break;
      case 50:
        st.mirrorOn = false;
        st.mirrorAxes = -1;
        transformedToProgrammed();
        break;
      case 51: {
        st.mirrorOn = true;
        seg->kind = kGCodeRapid;
        if (!st.absolute) {
          // An incremental word counts from the present position, but the mirror needs an absolute
          // one: at X 20, X5 puts it at 25.
          if (block->hasX) block->x += st.pos[0];
          if (block->hasY) block->y += st.pos[1];
        }
        SetupMirror(*block);
        double pos[3], end[3];
        for (int i = 0; i < 3; ++i) pos[i] = st.pos[i];
        // The segment is a rapid to the present position's mirror image: at X 4 with the mirror at
        // 10, it ends at X 16.
        MirrorPoint(pos, end);
        setEnd(end);
        Store(st.transformed, end);
        break;
      }
      case 53: st.g53 = true; break;
      case 54:
      case 55:
      case 56:
      case 57:
      case 58:
      case 59:
        seg->kind = kGCodeRapid;
        // The words give the position in the chosen work offset, and an axis without one becomes
        // 0. As st.pos is set here, the transforms are dropped without copying st.transformed.
        st.pos[0] = block->hasX ? block->x : 0;
        st.pos[1] = block->hasY ? block->y : 0;
        st.pos[2] = block->hasZ ? block->z : 0;
        st.mirrorOn = st.scalingOn = st.rotationOn = false;
        st.g53 = false;
        break;
      case 68: {
        st.rotationOn = true;
        seg->kind = kGCodeRapid;
        double target[3], pos[3], end[3];
        // As for G25, Target must come first so that SetupRotation reads an absolute centre.
        Target(block, target);
        SetupRotation(*block);
        for (int i = 0; i < 3; ++i) pos[i] = st.pos[i];
        RotatePoint(pos, end);
        setEnd(end);
        Store(st.transformed, end);
        break;
      }
      case 69:
        st.rotationOn = false;
        st.rotationDegrees = 0;
        transformedToProgrammed();
        break;
      case 80: st.cannedCycle = false; break;
      case 81:
      case 82:
      case 83: {
        st.cannedCycle = true;
        // The three cycles have consecutive kinds, beginning with kGCodeDrill for G81.
        seg->kind = g - 81 + kGCodeDrill;
        if (g == 82) seg->p = block->p;
        if (g == 83) seg->q = block->q;
        const int drill = DrillAxisOf(st.plane);
        const bool has[3] = {block->hasX, block->hasY, block->hasZ};
        const float word[3] = {block->x, block->y, block->z};
        double end[3];
        for (int i = 0; i < 3; ++i) {
          const double w = has[i] ? word[i] : 0.0;
          // The two axes that don't drill are resolved by the same rule as in Target, but the
          // block's words stay as programmed.
          if (i != drill) end[i] = st.absolute ? (has[i] ? w : st.pos[i]) : st.pos[i] + w;
        }
        if (st.absolute) {
          // In G90 a missing depth word means 0, not the present height.
          end[drill] = has[drill] ? word[drill] : 0.0;
          seg->r = block->r;
        } else {
          // R level and depth count down from the present height.
          const double w = has[drill] ? word[drill] : 0.0;
          seg->r = ToFloat32(st.pos[drill] - block->r);
          // From height 50 with R 10 and a depth word of 5, the R level is 40 and the bottom 35.
          end[drill] = st.pos[drill] - block->r - w;
        }
        rLevelSet = true;
        setEnd(end);
        if (block->hasL) seg->l = block->l;
        st.motion = seg->kind;
        break;
      }
      case 90: st.absolute = true; break;
      case 91: st.absolute = false; break;
      case 92: {
        const bool has[3] = {block->hasX, block->hasY, block->hasZ};
        const float word[3] = {block->x, block->y, block->z};
        for (int i = 0; i < 3; ++i)
          if (has[i]) st.pos[i] = st.g92[i] = word[i];
        break;
      }
      default:  // 65, 73, 94, 98, 99
        break;
    }
  }

  // The block's other words.
  if (!rLevelSet) seg->r = block->hasR ? block->r : 0.0f;
  if (!block->hasP) seg->p = 0;
  if (!block->hasQ) seg->q = 0;
  // Without a D word the number in force is repeated for as long as compensation is on; H works
  // the same way.
  if (!block->hasD) seg->d = st.radiusComp == -1 ? kNoOffsetNumber : st.d;
  if (!block->hasH) seg->h = st.lengthComp == -1 ? kNoOffsetNumber : st.h;
  if (block->hasF) st.f = block->f;
  seg->f = st.f;
  if (block->hasT) st.t = block->t;
  seg->t = st.t;
  // Unlike F and T, the speed is not repeated: a block without S passes 0.
  if (block->hasS) {
    st.s = block->s;
    seg->s = block->s;
  } else {
    seg->s = 0;
  }
  seg->m = block->hasM ? block->m : 0;
  // A spindle start needs a speed, so M3 or M4 without an S word takes the last one stored.
  if (block->hasM && (block->m == 3 || block->m == 4)) seg->s = st.s;
  seg->lineStamp = block->lineStamp;
  // Must follow the copy above: the segment takes the stamp the block came with, and only then
  // does the block get the current line number.
  block->lineStamp = m_lineNumber;
}
