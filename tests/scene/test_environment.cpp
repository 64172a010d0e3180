/*
 * Checks the cinematic environment settings and the free functions that derive sky colours and
 * celestial lighting from the hour. One table of setter, getter and range rows drives two loops
 * over the clamped float setters, so a new clamped field needs only a new row. Other tests pin the
 * defaults, the wrap of the time of day, and that Assign and SameValues cover every field. The sky
 * and lighting tests set an hour through SetTimeOfDay, call GetSkyColorsForTime or
 * ComputeCelestialLighting, and compare the outputs with fixed key values or values derived from
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "scene/uCinematicEnvironment.h"

namespace {
// Quiet NaN input: the clamped setters and SetTimeOfDay must leave the stored value as it was.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Infinite input: the clamped setters take it to the nearer end of their range, while SetTimeOfDay
// ignores it like NaN.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares each component against an absolute tolerance, 1e-5 unless given, so blended colours
// need not match to the bit.
void ExpectVec(const TVec3& v, float x, float y, float z, float tol = 1e-5f)
{
    EXPECT_NEAR(v.X, x, tol);
    EXPECT_NEAR(v.Y, y, tol);
    EXPECT_NEAR(v.Z, z, tol);
}

// One clamped float field: Set and Get sit in std::function so member-function pointers and
// lambdas fill the same slots; Min and Max are the inclusive range the setter must keep.
struct TClampCase {
    const char* Name;
    std::function<void(TCinematicEnvironment&, float)> Set;
    std::function<float(const TCinematicEnvironment&)> Get;
    float Min, Max;
};

// Builds a fresh list on each call. Min and Max are compared exactly with the stored value, so
// each must be the very float literal the setter clamps to.
std::vector<TClampCase> ClampCases()
{
    using E = TCinematicEnvironment;
    // A pointer such as &E::SetFieldOfView converts to std::function<void(E&, float)> because
    // std::function calls a member pointer with the object as its first argument.
    return {
        {"FieldOfView", &E::SetFieldOfView, [](const E& e) { return e.FieldOfView; }, 20, 120},
        {"Exposure", &E::SetExposure, [](const E& e) { return e.Exposure; }, -2, 2},
        {"VignetteStrength", &E::SetVignetteStrength, [](const E& e) { return e.VignetteStrength; },
         0, 1},
        {"AberrationStrength", &E::SetAberrationStrength,
         [](const E& e) { return e.AberrationStrength; }, 0, 0.02f},
        {"FogDensity", &E::SetFogDensity, [](const E& e) { return e.FogDensity; }, 0, 1},
        {"RimPower", &E::SetRimPower, [](const E& e) { return e.RimPower; }, 1, 8},
        {"RimStrength", &E::SetRimStrength, [](const E& e) { return e.RimStrength; }, 0, 1},
        {"RimLightWrap", &E::SetRimLightWrap, [](const E& e) { return e.RimLightWrap; }, 0, 0.5f},
        {"TintStrength", &E::SetTintStrength, [](const E& e) { return e.TintStrength; }, 0, 1},
        {"ContactRadius", &E::SetContactRadius, [](const E& e) { return e.ContactRadius; }, 0.05f,
         5},
        {"ContactStrength", &E::SetContactStrength, [](const E& e) { return e.ContactStrength; }, 0,
         1},
        {"SunShadow", &E::SetSunShadow, [](const E& e) { return e.SunShadow; }, 0, 1},
        {"ColorBleed", &E::SetColorBleed, [](const E& e) { return e.ColorBleed; }, 0, 1},
        {"MinimumShade", &E::SetMinimumShade, [](const E& e) { return e.MinimumShade; }, 0.05f, 1},
    };
}
}  // namespace

// Default construction alone must give these values; EXPECT_FLOAT_EQ is used where the default
// (0.65, 0.45) is compared within a few ULPs rather than exactly.
TEST(CinematicEnvironment, DefaultsMatchTheDocumentedLook)
{
    TCinematicEnvironment e;
    EXPECT_EQ(e.FieldOfView, 60);
    EXPECT_EQ(e.Exposure, 0);
    EXPECT_FALSE(e.VignetteOn);
    EXPECT_FALSE(e.AberrationOn);
    EXPECT_FALSE(e.FogOn);
    EXPECT_TRUE(e.UseAtmosphericFogColor);
    // Parentheses keep the braced initializer's commas from splitting the macro arguments.
    EXPECT_EQ(e.FogColor, (TVec3{0.5f, 0.55f, 0.6f}));
    EXPECT_EQ(e.TimeOfDay, 12.0f);
    EXPECT_TRUE(e.SkyOn && e.SunOn && e.MoonOn);
    EXPECT_FALSE(e.RimLightOn);
    EXPECT_FALSE(e.CelestialTintOn);
    EXPECT_TRUE(e.ContactLightingOn);
    EXPECT_FLOAT_EQ(e.ContactRadius, 0.65f);
    EXPECT_FLOAT_EQ(e.MinimumShade, 0.45f);
    EXPECT_EQ(e.ContactRayCount, 8);
}

// Each row gets a fresh environment, so the order of rows cannot affect the result.
TEST(CinematicEnvironment, SettersClampBothEndsAndKeepInRangeValues)
{
    for (const auto& c : ClampCases()) {
        SCOPED_TRACE(c.Name);
        TCinematicEnvironment e;
        // 1000 past either end is far outside every range, e.g. FieldOfView 20 - 1000 = -980 must
        // store 20.
        c.Set(e, c.Min - 1000);
        EXPECT_EQ(c.Get(e), c.Min);
        c.Set(e, c.Max + 1000);
        EXPECT_EQ(c.Get(e), c.Max);
        // The midpoint lies inside the range and must be stored unchanged, e.g. FieldOfView (20 +
        // 120) / 2 = 70, RimPower (1 + 8) / 2 = 4.5.
        const float mid = (c.Min + c.Max) / 2;
        c.Set(e, mid);
        EXPECT_EQ(c.Get(e), mid);
    }
}

// NaN is tried first, against the default value, then +inf and -inf, each of which must land on
// Max and Min exactly.
TEST(CinematicEnvironment, SettersIgnoreNaNAndClampInfinities)
{
    for (const auto& c : ClampCases()) {
        SCOPED_TRACE(c.Name);
        TCinematicEnvironment e;
        // Read from a default-constructed environment, so the NaN check compares with the default.
        const float before = c.Get(e);
        c.Set(e, kNaN);
        EXPECT_EQ(c.Get(e), before);
        c.Set(e, kInf);
        EXPECT_EQ(c.Get(e), c.Max);
        c.Set(e, -kInf);
        EXPECT_EQ(c.Get(e), c.Min);
    }
}

// Spot values, including the integer setter SetContactRayCount, which the float table cannot hold:
// it keeps 4..12.
TEST(CinematicEnvironment, DocumentedClampExamples)
{
    TCinematicEnvironment e;
    e.SetFieldOfView(10);
    EXPECT_EQ(e.FieldOfView, 20);
    e.SetFieldOfView(150);
    EXPECT_EQ(e.FieldOfView, 120);
    e.SetExposure(-3);
    EXPECT_EQ(e.Exposure, -2);
    e.SetAberrationStrength(0.05f);
    EXPECT_FLOAT_EQ(e.AberrationStrength, 0.02f);
    // 2 is below the lower end 4 and is raised to it; 20 is lowered to 12; 7 is inside and kept.
    e.SetContactRayCount(2);
    EXPECT_EQ(e.ContactRayCount, 4);
    e.SetContactRayCount(20);
    EXPECT_EQ(e.ContactRayCount, 12);
    e.SetContactRayCount(7);
    EXPECT_EQ(e.ContactRayCount, 7);
}

// SetTimeOfDay wraps any finite hour into [0, 24): a negative hour goes up by whole days, e.g. -6
// gives 18 and -48 gives 0, a large one comes down, e.g. 36 gives 12.
TEST(CinematicEnvironment, TimeOfDayWrapsIntoOneDay)
{
    const struct {
        float In, Out;
    } cases[] = {{24, 0},        {36, 12}, {-6, 18},
                 {25.5f, 1.5f},  {-1, 23}, {0, 0},
                 {23.5f, 23.5f}, {-48, 0}, {1e9f, std::fmod(1e9f, 24.0f)}};
    for (const auto& c : cases) {
        TCinematicEnvironment e;
        e.SetTimeOfDay(c.In);
        // The input hour is streamed with a failure so the failing case is named.
        EXPECT_FLOAT_EQ(e.TimeOfDay, c.Out) << "hour " << c.In;
    }
}

TEST(CinematicEnvironment, TimeOfDayNeverStoresTwentyFourOrNonFinite)
{
    TCinematicEnvironment e;
    // -1e-7 wraps to 24 - 1e-7, which rounds to 24 in single precision.
    e.SetTimeOfDay(-1e-7f);
    // The wrap must not leave exactly 24; this input stores 0 instead.
    EXPECT_EQ(e.TimeOfDay, 0);
    // The largest float below 24 must stay below 24 and not round up to it.
    e.SetTimeOfDay(std::nextafter(24.0f, 0.0f));
    EXPECT_LT(e.TimeOfDay, 24.0f);
    e.SetTimeOfDay(7);
    // Unlike the clamped setters, NaN and both infinities leave the earlier hour 7 in place.
    e.SetTimeOfDay(kNaN);
    EXPECT_EQ(e.TimeOfDay, 7);
    e.SetTimeOfDay(kInf);
    EXPECT_EQ(e.TimeOfDay, 7);
    e.SetTimeOfDay(-kInf);
    EXPECT_EQ(e.TimeOfDay, 7);
}

// Assign copies every field from a pointer; a null pointer changes nothing, and SetDefaults
// restores the constructor's values.
TEST(CinematicEnvironment, AssignCopiesEveryFieldAndIgnoresNull)
{
    TCinematicEnvironment a;
    a.SetFieldOfView(33);
    // Public fields are written directly here, bypassing any setter.
    a.VignetteOn = true;
    a.FogColor = {0.1f, 0.2f, 0.3f};
    a.SetTimeOfDay(5);
    a.SetContactRayCount(11);
    a.MoonOn = false;
    TCinematicEnvironment b;
    b.Assign(&a);
    EXPECT_EQ(b.FieldOfView, 33);
    EXPECT_TRUE(b.VignetteOn);
    EXPECT_EQ(b.FogColor, a.FogColor);
    EXPECT_EQ(b.TimeOfDay, 5);
    EXPECT_EQ(b.ContactRayCount, 11);
    EXPECT_FALSE(b.MoonOn);
    b.Assign(nullptr);
    EXPECT_EQ(b.FieldOfView, 33);
    b.SetDefaults();
    EXPECT_EQ(b.FieldOfView, 60);
    EXPECT_EQ(b.ContactRayCount, 8);
}

// The comparison that decides whether an edit changed the settings sees every field, down
// to the last bit of a float.
TEST(CinematicEnvironment, SameValuesSeesEveryField)
{
    // Each case moves one field by the smallest step: one ULP up with nextafter toward a large
    // value for floats, negation for bools, +1 for the ray count and +0.001 for a fog colour
    // component. A new field needs a new row here.
    const struct {
        const char* Field;
        std::function<void(TCinematicEnvironment&)> Change;
    } cases[] = {
        {"FieldOfView",
         [](TCinematicEnvironment& e) { e.FieldOfView = std::nextafter(e.FieldOfView, 1e9f); }},
        {"Exposure",
         [](TCinematicEnvironment& e) { e.Exposure = std::nextafter(e.Exposure, 1e9f); }},
        {"VignetteOn", [](TCinematicEnvironment& e) { e.VignetteOn = !e.VignetteOn; }},
        {"VignetteStrength",
         [](TCinematicEnvironment& e) {
             e.VignetteStrength = std::nextafter(e.VignetteStrength, 1e9f);
         }},
        {"VignetteRadius",
         [](TCinematicEnvironment& e) {
             e.VignetteRadius = std::nextafter(e.VignetteRadius, 1e9f);
         }},
        {"VignetteSoftness",
         [](TCinematicEnvironment& e) {
             e.VignetteSoftness = std::nextafter(e.VignetteSoftness, 1e9f);
         }},
        {"AberrationOn", [](TCinematicEnvironment& e) { e.AberrationOn = !e.AberrationOn; }},
        {"AberrationStrength",
         [](TCinematicEnvironment& e) {
             e.AberrationStrength = std::nextafter(e.AberrationStrength, 1e9f);
         }},
        {"FogOn", [](TCinematicEnvironment& e) { e.FogOn = !e.FogOn; }},
        {"FogDensity",
         [](TCinematicEnvironment& e) { e.FogDensity = std::nextafter(e.FogDensity, 1e9f); }},
        {"UseAtmosphericFogColor",
         [](TCinematicEnvironment& e) { e.UseAtmosphericFogColor = !e.UseAtmosphericFogColor; }},
        {"TimeOfDay",
         [](TCinematicEnvironment& e) { e.TimeOfDay = std::nextafter(e.TimeOfDay, 1e9f); }},
        {"SkyOn", [](TCinematicEnvironment& e) { e.SkyOn = !e.SkyOn; }},
        {"SunOn", [](TCinematicEnvironment& e) { e.SunOn = !e.SunOn; }},
        {"MoonOn", [](TCinematicEnvironment& e) { e.MoonOn = !e.MoonOn; }},
        {"RimLightOn", [](TCinematicEnvironment& e) { e.RimLightOn = !e.RimLightOn; }},
        {"RimPower",
         [](TCinematicEnvironment& e) { e.RimPower = std::nextafter(e.RimPower, 1e9f); }},
        {"RimStrength",
         [](TCinematicEnvironment& e) { e.RimStrength = std::nextafter(e.RimStrength, 1e9f); }},
        {"RimLightWrap",
         [](TCinematicEnvironment& e) { e.RimLightWrap = std::nextafter(e.RimLightWrap, 1e9f); }},
        {"CelestialTintOn",
         [](TCinematicEnvironment& e) { e.CelestialTintOn = !e.CelestialTintOn; }},
        {"TintStrength",
         [](TCinematicEnvironment& e) { e.TintStrength = std::nextafter(e.TintStrength, 1e9f); }},
        {"ContactLightingOn",
         [](TCinematicEnvironment& e) { e.ContactLightingOn = !e.ContactLightingOn; }},
        {"ContactRadius",
         [](TCinematicEnvironment& e) { e.ContactRadius = std::nextafter(e.ContactRadius, 1e9f); }},
        {"ContactStrength",
         [](TCinematicEnvironment& e) {
             e.ContactStrength = std::nextafter(e.ContactStrength, 1e9f);
         }},
        {"SunShadow",
         [](TCinematicEnvironment& e) { e.SunShadow = std::nextafter(e.SunShadow, 1e9f); }},
        {"ColorBleed",
         [](TCinematicEnvironment& e) { e.ColorBleed = std::nextafter(e.ColorBleed, 1e9f); }},
        {"MinimumShade",
         [](TCinematicEnvironment& e) { e.MinimumShade = std::nextafter(e.MinimumShade, 1e9f); }},
        {"ContactRayCount", [](TCinematicEnvironment& e) { e.ContactRayCount += 1; }},
        {"FogColor.X", [](TCinematicEnvironment& e) { e.FogColor.X += 0.001f; }},
        {"FogColor.Y", [](TCinematicEnvironment& e) { e.FogColor.Y += 0.001f; }},
        {"FogColor.Z", [](TCinematicEnvironment& e) { e.FogColor.Z += 0.001f; }},
    };
    // Two default-constructed environments must compare equal before any case is tried.
    const TCinematicEnvironment defaults;
    EXPECT_TRUE(defaults.SameValues(TCinematicEnvironment()));
    // Each changed copy must differ in both directions, and a copy made by Assign must compare
    // equal, so both Assign and SameValues see the field.
    for (const auto& c : cases) {
        TCinematicEnvironment changed;
        c.Change(changed);
        EXPECT_FALSE(changed.SameValues(defaults)) << c.Field;
        EXPECT_FALSE(defaults.SameValues(changed)) << c.Field;
        TCinematicEnvironment copy;
        copy.Assign(&changed);
        EXPECT_TRUE(copy.SameValues(changed)) << c.Field;
    }
}

// At each key hour the four output colours must equal that key's values within 1e-5; the 24 h row
// repeats the midnight values.
TEST(SkyColors, KeysAreHitExactlyAtTheirHours)
{
    const struct {
        float Hour;
        TVec3 Zenith, Horizon, Ground, Atmosphere;
    } keys[] = {
        {0.0f,
         {0.02f, 0.02f, 0.1f},
         {0.05f, 0.06f, 0.15f},
         {0.01f, 0.01f, 0.06f},
         {0.03f, 0.04f, 0.1f}},
        {4.5f,
         {0.04f, 0.05f, 0.18f},
         {0.15f, 0.08f, 0.25f},
         {0.06f, 0.04f, 0.15f},
         {0.08f, 0.06f, 0.18f}},
        {6.0f,
         {0.15f, 0.25f, 0.55f},
         {1.0f, 0.55f, 0.3f},
         {0.35f, 0.3f, 0.4f},
         {0.6f, 0.45f, 0.3f}},
        {8.0f,
         {0.2f, 0.45f, 0.85f},
         {0.55f, 0.75f, 0.95f},
         {0.5f, 0.6f, 0.75f},
         {0.45f, 0.55f, 0.7f}},
        {12.0f,
         {0.18f, 0.5f, 0.9f},
         {0.6f, 0.78f, 0.95f},
         {0.55f, 0.7f, 0.85f},
         {0.5f, 0.62f, 0.78f}},
        {17.0f,
         {0.18f, 0.42f, 0.78f},
         {0.9f, 0.7f, 0.4f},
         {0.55f, 0.45f, 0.5f},
         {0.6f, 0.5f, 0.45f}},
        {18.5f,
         {0.1f, 0.22f, 0.55f},
         {1.0f, 0.4f, 0.15f},
         {0.3f, 0.18f, 0.3f},
         {0.55f, 0.35f, 0.18f}},
        {20.0f,
         {0.04f, 0.06f, 0.22f},
         {0.25f, 0.1f, 0.3f},
         {0.08f, 0.04f, 0.16f},
         {0.12f, 0.07f, 0.2f}},
        // Past the last key the day closes on midnight again.
        {24.0f,
         {0.02f, 0.02f, 0.1f},
         {0.05f, 0.06f, 0.15f},
         {0.01f, 0.01f, 0.06f},
         {0.03f, 0.04f, 0.1f}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Hour);
        TVec3 z, h, g, a;
        // Fills the four out-parameters; all four are compared for every key.
        GetSkyColorsForTime(k.Hour, z, h, g, a);
        ExpectVec(z, k.Zenith.X, k.Zenith.Y, k.Zenith.Z);
        ExpectVec(h, k.Horizon.X, k.Horizon.Y, k.Horizon.Z);
        ExpectVec(g, k.Ground.X, k.Ground.Y, k.Ground.Z);
        ExpectVec(a, k.Atmosphere.X, k.Atmosphere.Y, k.Atmosphere.Z);
    }
}

TEST(SkyColors, BlendUsesTheSmoothStep)
{
    TVec3 z, h, g, a;
    // 22 h is halfway from key 7 to key 8; smooth step of 0.5 is 0.5.
    GetSkyColorsForTime(22, z, h, g, a);
    // Plain averages of the two keys, since the smooth step at 0.5 is 0.5.
    ExpectVec(z, (0.04f + 0.02f) / 2, (0.06f + 0.02f) / 2, (0.22f + 0.1f) / 2);
    ExpectVec(a, (0.12f + 0.03f) / 2, (0.07f + 0.04f) / 2, (0.2f + 0.1f) / 2);
    // A quarter of the way from 8 h to 12 h: s = 0.25^2 * (3 - 0.5) = 0.15625.
    GetSkyColorsForTime(9, z, h, g, a);
    const float s = 0.15625f;
    // Each component is the 8 h key plus the difference to the 12 h key times s, e.g. X = 0.2 +
    // (0.18 - 0.2) * 0.15625 = 0.196875.
    ExpectVec(z, 0.2f + (0.18f - 0.2f) * s, 0.45f + (0.5f - 0.45f) * s, 0.85f + (0.9f - 0.85f) * s);
    // Below 0 h nothing matches a key: the 20 h key clamped to its start.
    GetSkyColorsForTime(-3, z, h, g, a);
    ExpectVec(z, 0.04f, 0.06f, 0.22f);
}

// Each row sets an hour, runs ComputeCelestialLighting into a fresh TCelestialLighting and checks
// sun direction, factor and colour, moon intensity, ambient and zenith; the moon colour is the
// same in every row.
TEST(CelestialLighting, TimeOfDayTable)
{
    const struct {
        float Hour;
        TVec3 SunDirection;
        float SunFactor;
        TVec3 SunColor;
        float MoonIntensity;
        TVec3 AmbientColor;
        float AmbientLevel;
        TVec3 Zenith;
    } rows[] = {
        // Noon: sun straight up.
        {12, {0, 1, 0}, 1, {1.0f, 0.95f, 0.82f}, 0, {0.3f, 0.35f, 0.5f}, 0.8f, {0.18f, 0.5f, 0.9f}},
        // Sunrise: the sun on the horizon gives no daylight; the moon is just below.
        {6,
         {0.2f / std::sqrt(0.4f), 0, 0.6f / std::sqrt(0.4f)},
         0,
         {1.0f, 0.5f, 0.2f},
         0,
         {0.08f, 0.08f, 0.2f},
         0.3f,
         {0.15f, 0.25f, 0.55f}},
        // Midnight: sun straight down, moon straight up.
        {0, {0, -1, 0}, 0, {1.0f, 0.5f, 0.2f}, 1, {0.08f, 0.08f, 0.2f}, 0.5f, {0.02f, 0.02f, 0.1f}},
        // Sunset mirrors sunrise; the sky is 2/3 of the way from 17 h to 18.5 h (s = 20/27).
        {18,
         {-0.2f / std::sqrt(0.4f), 0, -0.6f / std::sqrt(0.4f)},
         0,
         {1.0f, 0.5f, 0.2f},
         0,
         {0.08f, 0.08f, 0.2f},
         0.3f,
         {0.120741f, 0.271852f, 0.609630f}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Hour);
        TCinematicEnvironment e;
        e.SetTimeOfDay(r.Hour);
        TCelestialLighting l;
        ComputeCelestialLighting(e, l);
        ExpectVec(l.SunDirection, r.SunDirection.X, r.SunDirection.Y, r.SunDirection.Z);
        EXPECT_NEAR(l.SunFactor, r.SunFactor, 1e-5f);
        ExpectVec(l.SunColor, r.SunColor.X, r.SunColor.Y, r.SunColor.Z);
        EXPECT_NEAR(l.MoonIntensity, r.MoonIntensity, 1e-5f);
        ExpectVec(l.MoonColor, 0.55f, 0.6f, 1.0f);
        ExpectVec(l.AmbientColor, r.AmbientColor.X, r.AmbientColor.Y, r.AmbientColor.Z);
        EXPECT_NEAR(l.AmbientLevel, r.AmbientLevel, 1e-5f);
        // The looser 1e-3 tolerance covers the 18 h zenith values, which are written to six
        // digits.
        ExpectVec(l.ZenithColor, r.Zenith.X, r.Zenith.Y, r.Zenith.Z, 1e-3f);
        // Only the moon direction's length is checked: it must be a unit vector at every hour.
        EXPECT_NEAR(Vec3Length(l.MoonDirection), 1.0f, 1e-5f);
    }
}

TEST(CelestialLighting, ColourThresholdsAroundDawn)
{
    // Walk the morning: the sun colour turns from red through gold to white as the
    // sun factor passes 0.3 and 0.8, and the ambient through its four bands.
    TCinematicEnvironment e;
    TCelestialLighting l;
    int bands = 0;
    TVec3 lastAmbient{-1, -1, -1};
    // Steps of 0.05 from 5 h to 9 h; float accumulation decides whether 9 h itself is reached.
    for (float h = 5.0f; h <= 9.0f; h += 0.05f) {
        e.SetTimeOfDay(h);
        ComputeCelestialLighting(e, l);
        const float f = l.SunFactor;
        // The thresholds are strict: a factor of exactly 0.8 still gets the gold colour, exactly
        // 0.3 the red one.
        if (f > 0.8f)
            ExpectVec(l.SunColor, 1.0f, 0.95f, 0.82f);
        else if (f > 0.3f)
            ExpectVec(l.SunColor, 1.0f, 0.8f, 0.55f);
        else
            ExpectVec(l.SunColor, 1.0f, 0.5f, 0.2f);
        // lastAmbient starts at -1, which no colour matches, so the first sample counts as a band;
        // bands counts runs of equal consecutive colours.
        if (!(l.AmbientColor == lastAmbient)) {
            ++bands;
            lastAmbient = l.AmbientColor;
        }
        // Ambient level is 0.5 * sun factor + 0.3 + 0.2 * moon intensity: at noon 0.5 + 0.3 + 0 =
        // 0.8 and at midnight 0 + 0.3 + 0.2 = 0.5, matching the table rows.
        EXPECT_NEAR(l.AmbientLevel, 0.5f * f + 0.3f + 0.2f * l.MoonIntensity, 1e-6f);
    }
    EXPECT_EQ(bands, 4);
}
