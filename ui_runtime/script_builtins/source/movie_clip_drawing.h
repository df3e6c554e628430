// The clip methods that test hits, measure, convert points, drag and draw;
// entries of the sprites' method table.
#pragma once

#include "ui/script/function_call.h"

namespace swf {

void clipHitTest(FunctionCall& call);
void clipGetBounds(FunctionCall& call);
void clipLocalToGlobal(FunctionCall& call);
void clipGlobalToLocal(FunctionCall& call);
void clipStartDrag(FunctionCall& call);
void clipStopDrag(FunctionCall& call);
void clipBeginFill(FunctionCall& call);
void clipEndFill(FunctionCall& call);
void clipMoveTo(FunctionCall& call);
void clipLineTo(FunctionCall& call);
void clipCurveTo(FunctionCall& call);
void clipLineStyle(FunctionCall& call);
void clipClear(FunctionCall& call);

}  // namespace swf
