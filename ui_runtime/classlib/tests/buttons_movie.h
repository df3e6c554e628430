// The AS2 test movie of the player's input tests and fuzz target.
#pragma once

namespace swf::test {

// Three 40 x 40 buttons on a 320 x 200 stage at (0, 0), (100, 0) and
// (200, 0): "btnA" and "btnC" have the labels "pressed" (frame 2) and
// "released" (frames 3 to 5, stopping at 5); "btnB" has no labels. Each
// button's onRelease traces its name.
inline constexpr char kButtonsMovie[] = R"(<movie rate="10" width="320" height="200">
  <shape id="1" form="1" bounds="0 0 40 40">
    <fill type="solid" color="FF0000"/>
    <edges>
      <move x="0" y="0" fill0="1"/>
      <to dx="800" dy="0"/>
      <to dx="0" dy="800"/>
      <to dx="-800" dy="0"/>
      <to dx="0" dy="-800"/>
    </edges>
  </shape>
  <sprite id="2" frames="5">
    <frame>
      <place depth="1" id="1"/>
      <action>Stop
End</action>
    </frame>
    <frame>
      <label name="pressed"/>
      <action>Stop
End</action>
    </frame>
    <frame><label name="released"/></frame>
    <frame/>
    <frame>
      <action>Stop
End</action>
    </frame>
  </sprite>
  <sprite id="3" frames="1">
    <frame>
      <place depth="1" id="1"/>
      <action>Stop
End</action>
    </frame>
  </sprite>
  <frame>
    <place depth="1" id="2" name="btnA"/>
    <place depth="2" id="3" name="btnB">
      <matrix translate="100 0"/>
    </place>
    <place depth="3" id="2" name="btnC">
      <matrix translate="200 0"/>
    </place>
    <action>Push "btnA"
GetVariable
Push "onRelease"
DefineFunction "" {
  Push "released A"
  Trace
}
SetMember
Push "btnB"
GetVariable
Push "onRelease"
DefineFunction "" {
  Push "released B"
  Trace
}
SetMember
Stop
End</action>
  </frame>
</movie>)";

}  // namespace swf::test
