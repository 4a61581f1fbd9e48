#pragma once
// Font fallback, which Win32 leaves to Uniscribe's callers: the family to
// show text with when the font selected into a device context lacks its
// script (ScriptShape answers USP_E_SCRIPT_NOT_IN_FONT).
#include "WinGdi.h"

#include <string>
#include <vector>

// The faces fontconfig ranks for the selected font's family, weight and slant
// are tried best first; the first that has every visible character of the
// text (not spaces, controls or joiners) wins, else the one that has most of
// them. Copies the family name (at most faceSize - 1 units and a terminating
// zero) and returns its length; 0 when no installed face has any of the
// characters, or for a bad argument.
int GetFallbackFaceW(HDC dc, LPCWSTR text, int count, LPWSTR faceName, int faceSize);

// A run of text and the family that draws it (GetFaceRunsW); an empty family
// is the font selected into the device context.
struct CFaceRun {
    int start = 0;
    int length = 0;
    std::u16string family;
};

// Cuts the text into runs of one face, as desktop text engines do: every
// cluster (a character with the marks, joiners and selectors after it) that
// the selected font has stays in it; a stretch of clusters it lacks (with the
// spaces between them) goes to the first face fontconfig ranks (as in
// GetFallbackFaceW) that has all of the stretch, else each cluster to the
// first face that has it. Spaces and invisible characters go with the face
// on both sides of them, else with the selected font; so does a cluster no
// installed face has. Runs are in text order and cover the text; none for a
// bad argument.
std::vector<CFaceRun> GetFaceRunsW(HDC dc, LPCWSTR text, int count);

// Whether a family is the metric-compatible stand-in that fontconfig gives for
// a requested Windows family: "Liberation Sans" for "Arial", "Liberation
// Serif" for "Times New Roman", "Liberation Mono" for "Courier New" (names as
// given, letter case ignored; a '@' before both is allowed). Text measured in
// the stand-in has the widths of the requested face, so callers that refuse
// substituted faces may accept these.
bool IsMetricCompatibleFace(LPCWSTR requested, LPCWSTR family);

// The metric-compatible stand-in that fontconfig gives for the font's family,
// "Arial", "Times New Roman" or "Courier New", at its weight and slant where
// that family itself is not installed; empty for any other family, or when
// fontconfig gives the family itself or another face.
std::u16string MetricCompatibleStandIn(const LOGFONTW& log);

// The family fontconfig draws a font in when no installed face bears its
// family name (a form made on another machine naming "Tahoma"), at the
// font's weight and slant; empty when the name is installed, when the
// stand-in is the metric-compatible one (MetricCompatibleStandIn), or when
// fontconfig gives nothing. A '@' before the name stays before the stand-in.
std::u16string GetStandInFaceW(const LOGFONTW& log);

// The family of the installed face that fontconfig gives for text of the
// language (an RFC 3066 tag such as "ja", "zh-cn", "zh-tw", "ko") in the
// generic serif or sans-serif family; empty when no installed face covers the
// language.
std::u16string GetLanguageFaceW(const char* language, bool serif);
