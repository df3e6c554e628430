// The demo's named material setter: "Demo_getBallColor" gives the ball a
// colour that cycles through the hues with the framework's clock, through
// the "DemoBall" group of the demo's material parameters.
#pragma once

#include "material_params_manager.h"

// The owner that registers the demo's setters when the material-parameter
// manager starts; lives for the process.
CMaterialParamsManager::ISetterOwner* DemoMaterialSetters();
