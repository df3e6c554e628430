// Standard member names: the member names that mean one built-in property on
// every kind of display or event object ("_x", "width", "currentFrame" ...)
// map to small ids, which classes answer in getStandardMember and
// setStandardMember. Unlike member tables, this table is case-sensitive:
// "_X" is an ordinary member. Also the ActionScript 2 property numbers of
// GetProperty and SetProperty.
#pragma once

#include <cstdint>

#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class ASObject;

enum StandardMember : int32_t {
    kMemberX = 0,
    kMemberY = 1,
    kMemberXScale = 2,
    kMemberYScale = 3,
    kMemberCurrentFrame = 4,
    kMemberTotalFrames = 5,
    kMemberAlpha = 6,
    kMemberVisible = 7,
    kMemberWidth = 8,
    kMemberHeight = 9,
    kMemberRotation = 10,
    kMemberTarget = 11,
    kMemberFramesLoaded = 12,
    kMemberName = 13,
    kMemberDropTarget = 14,
    kMemberUrl = 15,
    kMemberHighQuality = 16,
    kMemberFocusRect = 17,
    kMemberSoundBufTime = 18,
    kMemberXMouse = 19,
    kMemberYMouse = 20,
    kMemberParent = 21,
    kMemberText = 22,
    kMemberHtmlText = 23,
    kMemberTextWidth = 24,
    kMemberTextHeight = 25,
    kMemberTextColor = 26,
    kMemberBorder = 27,
    kMemberMultiline = 28,
    kMemberWordWrap = 29,
    kMemberLeading = 30,
    kMemberType = 31,
    kMemberBackgroundColor = 32,
    kMemberUnderscoreThis = 33,
    kMemberThis = 34,
    kMemberRoot = 35,
    kMemberDot = 36,
    kMemberDotDot = 37,
    kMemberLevel0 = 38,
    kMemberGlobal = 39,
    kMemberStage = 40,
    kMemberEnabled = 41,
    kMemberTransform = 42,
    kMemberMatrix = 43,
    kMemberConcatenatedMatrix = 44,
    kMemberColorTransform = 45,
    kMemberConcatenatedColorTransform = 46,
    kMemberLength = 47,
    kMemberPrototype = 48,
    kMemberGraphics = 49,
    kMemberFilters = 50,
    kMemberBlurX = 51,
    kMemberBlurY = 52,
    kMemberCurrentLabel = 53,
    kMemberCurrentLabels = 54,
    kMemberStyleSheet = 55,
    kMemberMaxChars = 56,
    kMemberDisplayAsPassword = 57,
    kMemberRestrict = 58,
    kMemberNumLines = 59,
    kMemberNumChildren = 60,
    kMemberMouseEnabled = 61,
    kMemberMouseChildren = 62,
    kMemberStageWidth = 63,
    kMemberStageHeight = 64,
    kMemberScaleMode = 65,
    kMemberAlign = 66,
    kMemberLeft = 67,
    kMemberRight = 68,
    kMemberTop = 69,
    kMemberBottom = 70,
    kMemberEventTarget = 71,
    kMemberCurrentTarget = 72,
    kMemberEventPhase = 73,
    kMemberButtonDown = 74,
    kMemberLocalX = 75,
    kMemberLocalY = 76,
    kMemberStageX = 77,
    kMemberStageY = 78,
    kMemberComponentX = 79,
    kMemberComponentY = 80,
    kMemberMapBitmap = 81,
    kMemberMapPoint = 82,
    kMemberBitmapData = 83,
    kMemberContentLoaderInfo = 84,
    kMemberContent = 85,
    kMemberParameters = 86,
    kMemberLoaderInfo = 87,
    kMemberLoader = 88,
    kMemberFrame = 89,
    kMemberMessage = 90,
    kMemberCharCode = 91,
    kMemberKeyCode = 92,
    kMemberAltKey = 93,
    kMemberCtrlKey = 94,
    kMemberShiftKey = 95,
    kMemberMask = 96,
    kMemberCacheAsBitmap = 97,
    kMemberRelatedObject = 98,
    kMemberFocus = 99,
    kMemberMatrix3D = 100,
    kMemberAngle = 101,
    kMemberDistance = 102,
    kMemberInner = 103,
    kMemberStrength = 104,
    kMemberZ = 105,
    kMemberScaleZ = 106,
    kMemberXRotation = 107,
    kMemberYRotation = 108,
    kMemberFov = 109,
    kMemberCameraDistanceSort = 110,
    kMemberReflectionDistance = 111,
    kMemberReflectionAlpha = 112,
    kMemberMapScaleX = 113,
    kMemberMapScaleY = 114,
    kMemberControllerId = 115,
    kStandardMemberIds = 116,
    // "_quality" has no standard name: no lookup gives this id, and the
    // name is an ordinary member.
    kMemberQuality = 1000,
};

// Number of names in the table (several ids have more than one).
constexpr int32_t kStandardMemberNames = 138;
// ActionScript 2 property numbers run from 0 to this.
constexpr int32_t kLastPropertyNumber = 21;

// Makes the table (runtime start); a second call does nothing.
void buildStandardMembers();
// Releases the table and its name list (runtime shutdown).
void destroyStandardMembers();
bool standardMembersBuilt();

// The id of a name, compared exactly, or -1. The table is made on first use
// when runtime start has not made it yet, so that objects used before a
// movie loads (tests, the game's early handles) see the same names.
int32_t standardMemberId(const SwfString& name);
int32_t standardMemberId(const char* name);
// The first name of an id ("_x" for 0), null for an id without one.
const char* standardMemberName(int32_t id);

// The name of an ActionScript 2 property number ("@@ mystery" for 19), null
// outside 0..21.
const SwfString* propertyNumberName(int32_t number);
// The value of property number 0..21 of the object through the standard
// member path of its name, else its ordinary member; any other number logs
// "error: invalid property query, property number %d" and gives undefined.
ASValue getPropertyByNumber(ASObject* object, int32_t number);
// Stores the same way; an invalid number logs "error: invalid setProperty,
// property number %d" and stores nothing.
void setPropertyByNumber(ASObject* object, int32_t number, const ASValue& value);

}  // namespace swf
